/*
 * Checks that OrderItemReader splits text into items at commas and at CR, LF or CRLF line ends,
 * trims whitespace around unquoted items, keeps quoted text as written, and reads an unquoted
 * #NULL# as a null item.
 */
#include "intake/order_item_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace intake {
namespace {

// Items as text, a null item shown as <null>.
std::vector<std::string> itemsOf(const std::string& content) {
  std::vector<std::string> items;
  OrderItemReader reader(content);
  OrderItem item;
  while (reader.next(item)) items.push_back(item.isNull ? "<null>" : std::string(item.text));
  return items;
}

TEST(OrderItemReaderTest, SplitsItemsTheWayOrderFilesAreWritten) {
  struct Case {
    std::string content;
    std::vector<std::string> items;
  };
  // After a closing quote, text up to the next comma is dropped; an unclosed quote runs to the end
  // of content; a line end after the last item adds no empty item.
  const std::vector<Case> cases = {
      {"a,b\r\nc", {"a", "b", "c"}},
      {"a\nb\rc\r\n", {"a", "b", "c"}},
      {"   a  ,\tb", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a,\r\nb", {"a", "", "b"}},
      {"#NULL#,\"#NULL#\", #NULL# ", {"<null>", "#NULL#", "<null>"}},
      {"\"x, y\"tail,z", {"x, y", "z"}},
      {"  \"  q \" ,r", {"  q ", "r"}},
      {"\"two\r\nlines\"\r\nnext", {"two\r\nlines", "next"}},
      {"\"open to the end", {"open to the end"}},
      {"H1~A~Rush, today", {"H1~A~Rush", "today"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(itemsOf(c.content), c.items) << c.content;
}

TEST(OrderItemReaderTest, BlankItemsCarryNothing) {
  OrderItemReader reader("  ,\"   \",#NULL#,\" x\"");
  OrderItem item;
  std::vector<bool> blank;
  while (reader.next(item)) blank.push_back(item.isBlank());
  // Spaces, quoted spaces and a null all count as blank, but a quoted leading space before x does
  // not.
  EXPECT_EQ(blank, (std::vector<bool>{true, true, true, false}));
}

}  // namespace
}  // namespace intake
