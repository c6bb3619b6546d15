// Text keys and text order under the General sort order. The expected bytes
// are keys Access wrote into the index pages of the fixtures.
#include "jet/index/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "jet/error.h"

namespace jet {
namespace {

using testing::hex;

struct KeyCase {
  Format format;
  std::string text;
  std::string key;  // after the column's flag byte
};

TEST(TextIndexKey, MatchesKeysAccessWrote) {
  const std::vector<KeyCase> cases = {
      {Format::Jet4, "only ascii chars", "64 62 5e 76 07 4a 6b 4d 59 59 07 4d 57 4a 69 6b 01 00"},
      // Accents go to the secondary weights, trailing "no accent" weights left off.
      {Format::Jet4, "ääkkösiä", "4a 4a 5c 5c 64 6b 59 4a 01 13 13 02 02 13 02 02 13 00"},
      {Format::Jet4, "ümlaut", "6f 60 5e 4a 6f 6d 01 13 00"},
      // No case in the key.
      {Format::Jet4, "DataAccessPages", "4f 4a 6d 4a 4a 4d 4d 51 6b 6b 66 4a 55 51 6b 01 00"},
      // Control characters leave records of where they stood, after three end marks.
      {Format::Jet4, "3L9\x1d" "52\x02_AB(\xc2\xa5\x05!!V",
       "3c 5e 48 40 3a 2b 03 4a 4c 14 34 a9 09 09 71 01 01 01 01 80 13 06 1a 80 1b 06 04 80 2f 06 07 00"},
      {Format::Jet3, "MSysDb", "6f 76 7d 76 64 61 00"},
      {Format::Jet3, "hijklmnop", "69 6a 6b 6c 6d 6f 70 72 73 00"},
      {Format::Jet3, "Fl\xc3\xb8temysost", "67 6d 81 77 66 6f 7d 76 72 76 77 00"},
      // Jet3 accents: 4-bit marks, one per letter that can take an accent.
      {Format::Jet3, "K\xc3\xb6ln", "6c 72 6d 70 06 00"},
      {Format::Jet3, "Svensk Sj\xc3\xb6\x66\xc3\xb6" "da AB",
       "76 7a 66 70 76 6c 11 76 6b 72 67 72 64 60 11 60 61 02 22 22 66 00"},
      {Format::Jet3, "C\xc3\xb4te de Blaye", "62 72 77 66 11 64 66 11 61 6d 60 7d 66 02 50"},
      // Trailing spaces are not keyed.
      {Format::Jet3, "abcdefg   ", "60 61 62 64 66 67 68 00"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(textIndexKey(c.format, c.text), hex(c.key)) << c.text;
}

TEST(TextIndexKey, ApostropheAndHyphenWeighDifferentlyPerFormat) {
  // Jet4 takes them out of the primary order (so "co-op" sorts with
  // "coop"); Jet3 weighs them like other characters.
  EXPECT_EQ(textIndexKey(Format::Jet4, "o'k"), hex("64 5c 01 01 01 01 80 0b 06 80 00"));
  EXPECT_EQ(textIndexKey(Format::Jet3, "d'a"), hex("64 18 60 00"));
  EXPECT_EQ(textIndexKey(Format::Jet3, "a-b"), hex("60 1e 61 00"));
}

TEST(TextIndexKey, Jet3PunctuationAsAccessWritesItInTheCatalog) {
  // Keys of the catalog's name index in the Access 97 files.
  EXPECT_EQ(textIndexKey(Format::Jet3, "MSP_PROJECTS"), hex("6f 76 73 2c 73 75 72 6b 66 62 77 76 00"));
  EXPECT_EQ(textIndexKey(Format::Jet3, "Employees (page break)"),
            hex("66 6f 73 6d 72 7d 66 66 76 11 19 73 60 68 66 11 61 75 66 60 6c 1a 00"));
}

TEST(TextIndexKey, RefusesCharactersWithUnknownWeights) {
  const std::vector<std::pair<Format, std::string>> refused = {
      {Format::Jet4, "\xd0\x9c\xd0\xb8\xd1\x80"},  // Cyrillic
      {Format::Jet4, "\xe6\xbc\xa2"},              // CJK
      {Format::Jet3, "Espa\xc3\xb1" "a"},          // a Jet3 accent no file shows
      {Format::Jet3, "a{b}"},
  };
  for (const auto& [format, text] : refused) {
    EXPECT_FALSE(canIndexText(format, text)) << text;
    try {
      textIndexKey(format, text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kCannotEncode);
      EXPECT_NE(e.description().find("U+"), std::string::npos) << e.description();
    }
  }
  EXPECT_TRUE(canIndexText(Format::Jet4, "K\xc3\xb6ln (Rhein) - 50% \xc2\xa7 3"));
}

TEST(TextIndexKey, KeysAtMost255Characters) {
  const std::string longText(300, 'a');
  EXPECT_EQ(textIndexKey(Format::Jet4, longText), textIndexKey(Format::Jet4, std::string(255, 'a')));
  EXPECT_NE(textIndexKey(Format::Jet4, std::string(255, 'a') + "b"),
            textIndexKey(Format::Jet4, std::string(254, 'a') + "b"));
}

TEST(CompareText, GeneralOrder) {
  // Sorted as Access sorts them: case ignored, an accent counts only when
  // the letters are equal, punctuation before digits before letters, a
  // hyphen only breaks ties, ß as "ss", unknown characters last.
  const std::vector<std::string> sorted = {
      "",      "!",      "(x)",   "1",     "10",    "2",         "a",        "A b",
      "ab",    "\xc3\xa4" "b",    "abc",   "\xc3\x84rger", "arger2", "b",         "coop",   "Coop",
      "co-op",  "\xc3\x9f", "st",  "Zebra", "\xe6\xbc\xa2"};
  for (size_t i = 0; i < sorted.size(); ++i)
    for (size_t j = 0; j < sorted.size(); ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      const int got = compareText(sorted[i], sorted[j]);
      const bool equalPair = (sorted[i] == "coop" || sorted[i] == "Coop") &&
                             (sorted[j] == "coop" || sorted[j] == "Coop");
      if (equalPair) {
        EXPECT_EQ(got, 0) << sorted[i] << " vs " << sorted[j];
      } else {
        EXPECT_EQ(got, expected) << sorted[i] << " vs " << sorted[j];
      }
    }
}

}  // namespace
}  // namespace jet
