/*
 * Checks the order file name helpers. parseOrderFileName reads a sender number, a kind digit, a
 * date and a time from fixed positions. isPlainFileName decides which names may be used as local
 * files. localOrderName turns an upper-case WEB ending into rmt.
 */
#include "intake/order_file_name.h"

#include <gtest/gtest.h>

namespace intake {
namespace {

TEST(OrderFileNameTest, ReadsTheLayout) {
  // Sender 7 comes from the first six digits. The 0 in position 8 makes it a salesperson file, and
  // 20120414 is shown month first.
  const auto salesperson = parseOrderFileName("000007_0_20120414_153012.rmt");
  ASSERT_TRUE(salesperson);
  EXPECT_EQ(salesperson->senderNumber, 7);
  EXPECT_TRUE(salesperson->salesperson);
  EXPECT_EQ(salesperson->dateText(), "04-14-2012");
  EXPECT_EQ(salesperson->timeText(), "15:30:12");

  // Any digit but "0" in position 8 is a customer file; separators are not read.
  const auto customer = parseOrderFileName("004321x3y20120414z160245WEB");
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->senderNumber, 4321);
  EXPECT_FALSE(customer->salesperson);
  EXPECT_EQ(customer->timeText(), "16:02:45");
}

TEST(OrderFileNameTest, RefusesNamesOffTheLayout) {
  // Refused: an empty name, a time one digit short, a letter in the sender, in the kind, in the
  // date or in the time, and a name with no layout at all.
  for (const char* name : {"", "000007_0_20120414_15301", "00000A_0_20120414_153012.rmt",
                           "000007_C_20120414_153012.rmt", "000007_0_2012-414_153012.rmt",
                           "000007_0_20120414_1530x2.rmt", "readme.txt"}) {
    EXPECT_FALSE(parseOrderFileName(name)) << name;
  }
}

TEST(OrderFileNameTest, OnlyPlainNamesAreUsedLocally) {
  // Spaces and UTF-8 letters are allowed.
  for (const char* name : {"000007_0_20120414_153012.rmt", "a b.rmt", "caf\xc3\xa9.rmt"}) {
    EXPECT_TRUE(isPlainFileName(name)) << name;
  }
  // Refused: empty and dot names, either slash, a drive prefix, a double dot anywhere, and control
  // characters including DEL.
  for (const char* name : {"", ".", "..", "../x.rmt", "a/b.rmt", "..\\x.rmt", "a\\b", "C:x.rmt",
                           "a..b", "bad\x01.rmt", "tab\t.rmt", "del\x7f"}) {
    EXPECT_FALSE(isPlainFileName(name)) << name;
  }
}

TEST(OrderFileNameTest, OnlyUpperCaseWebEndingBecomesRmt) {
  // No dot is needed before WEB, as the next line shows.
  EXPECT_EQ(localOrderName("000007_0_20120414_153012.WEB"), "000007_0_20120414_153012.rmt");
  EXPECT_EQ(localOrderName("000007_0_20120414_153012WEB"), "000007_0_20120414_153012rmt");
  EXPECT_EQ(localOrderName("000007_0_20120414_153012.web"), "000007_0_20120414_153012.web");
  EXPECT_EQ(localOrderName("000007_0_20120414_153012.Web"), "000007_0_20120414_153012.Web");
  // A name shorter than three characters comes back unchanged.
  EXPECT_EQ(localOrderName("WE"), "WE");
}

}  // namespace
}  // namespace intake
