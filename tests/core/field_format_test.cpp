/*
 * Checks zeroPad, blankIfNull and folderWithSeparator against tables of inputs and expected
 * results.
 */
#include "core/field_format.h"

#include <gtest/gtest.h>

#include "core/folder_path.h"

namespace core {
namespace {

using jet::Value;

TEST(ZeroPad, PadsNeverCutsAndKeepsTheSign) {
  struct Case {
    Value value;
    int width;
    const char* expected;
  } cases[] = {
      {Value::longInt(7), 2, "07"},        {Value::longInt(12), 2, "12"},
      {Value::longInt(123), 2, "123"},     {Value::longInt(0), 2, "00"},
      {Value::text(""), 3, "000"},         {Value::null(), 3, "000"},
      {Value::longInt(-5), 3, "-05"},      {Value::longInt(-5), 2, "-5"},
      {Value::longInt(-123), 2, "-123"},   {Value::text(" 42 "), 4, "0042"},
      {Value::text("-5"), 3, "-05"},       {Value::integer(9), 1, "9"},
      {Value::dbl(2.5), 5, "002.5"},       {Value::text("AB"), 4, "00AB"},
  };
  // Padding never cuts: 123 at width 2 stays "123". The minus sign counts toward the width, so -5
  // at width 3 gives "-05" but at width 2 stays "-5". Text is trimmed first (" 42 " becomes
  // "0042"), and null or empty text pads to zeros only.
  for (const auto& c : cases) {
    EXPECT_EQ(zeroPad(c.value, c.width), c.expected) << valueText(c.value) << ", " << c.width;
  }
  // The smallest 32-bit value is written whole, even though it is longer than the width.
  EXPECT_EQ(zeroPad(-2147483648LL, 3), "-2147483648");
  EXPECT_EQ(zeroPad(3LL, 6), "000003");
}

TEST(BlankIfNull, OnlyNullAndEmptyTextBecomeASpace) {
  EXPECT_EQ(blankIfNull(Value::null()), Value::text(" "));
  EXPECT_EQ(blankIfNull(Value::text("")), Value::text(" "));
  EXPECT_EQ(blankIfNull(Value::text("ACME")), Value::text("ACME"));
  EXPECT_EQ(blankIfNull(Value::longInt(0)), Value::longInt(0));
  // Only null and empty text change; text that is already a single space stays as it is.
  EXPECT_EQ(blankIfNull(Value::text(" ")), Value::text(" "));
}

TEST(FolderWithSeparator, AddsOneSeparatorAfterTheTrimmedFolder) {
  const std::string sep(1, kPathSeparator);
  struct Case {
    std::string stored, expected;
  } cases[] = {
      {"C:\\data", "C:\\data" + sep},  {" C:\\data ", "C:\\data" + sep},
      {"C:\\data\\", "C:\\data\\"},    {"/srv/data", "/srv/data" + sep},
      {"/srv/data/", "/srv/data/"},    {"  /srv/data/  ", "/srv/data/"},
  };
  // A folder already ending in "\" or "/" gets no second separator, whatever kPathSeparator is.
  // Surrounding spaces are trimmed first.
  for (const auto& c : cases) EXPECT_EQ(folderWithSeparator(c.stored), c.expected) << c.stored;
}

}  // namespace
}  // namespace core
