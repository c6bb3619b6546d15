// The value rules of the web content that do not need a database: the
// section letters and the phone number the web shop shows.
#include "webupdate/web_content.h"

#include <gtest/gtest.h>

namespace webupdate {
namespace {

using jet::Value;

TEST(SectionLetters, AnyCaseMarksAndEveryOtherCharacterIsIgnored) {
  struct Case {
    Value section2;
    SectionMarks expected;  // vendor, itemNumber, message, altDesc
  };
  const Case cases[] = {
      {Value::text("m v"), {true, false, true, false}},
      {Value::text("VIMA"), {true, true, true, true}},
      {Value::text("ia"), {false, true, false, true}},
      {Value::text("x-Z9"), {}},
      {Value::text(""), {}},
      {Value::null(), {}},
  };
  for (const Case& c : cases) {
    const SectionMarks m = sectionMarks(c.section2);
    SCOPED_TRACE(c.section2.isNull() ? std::string("null") : c.section2.asText());
    EXPECT_EQ(m.vendor, c.expected.vendor);
    EXPECT_EQ(m.itemNumber, c.expected.itemNumber);
    EXPECT_EQ(m.message, c.expected.message);
    EXPECT_EQ(m.altDesc, c.expected.altDesc);
  }
}

TEST(WebPhone, TenCharactersAreHyphenatedAndTheOverrideWins) {
  struct Case {
    Value source;
    std::string phoneOverride;
    Value expected;
  };
  const Case cases[] = {
      {Value::text("5185550142"), "", Value::text("518-555-0142")},
      {Value::text("(518)55501"), "", Value::text("(51-8)5-5501")},
      // Ten characters, more bytes: letters of the code page count once.
      {Value::text("\xc3\x80" "BCDEFGHIJ"), "", Value::text("\xc3\x80" "BC-DEF-GHIJ")},
      {Value::text("55501420"), "", Value::text("55501420")},
      {Value::text("518-555-0142"), "", Value::text("518-555-0142")},
      {Value::null(), "", Value::null()},
      {Value::text("5185550142"), "800-555-0199", Value::text("800-555-0199")},
      {Value::null(), "800-555-0199", Value::text("800-555-0199")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webPhone(c.source, c.phoneOverride), c.expected)
        << (c.source.isNull() ? std::string("null") : c.source.asText()) << " / '"
        << c.phoneOverride << "'";
  }
}

}  // namespace
}  // namespace webupdate
