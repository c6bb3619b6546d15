// Text keys and text order under the General sort order. The expected bytes
// are keys Access wrote into the index pages of the fixtures.
#include "jet/index/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "jet/error.h"
#include "jet/text_codec.h"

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

TEST(TextIndexKey, Jet3RefusesOnlyCharactersOutsideCodePage1252) {
  for (const char* text : {"\xd0\x9c\xd0\xb8\xd1\x80", "Dvo\xc5\x99\xc3\xa1k"}) {  // Мир, Dvořák
    try {
      textIndexKey(Format::Jet3, text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kCannotEncode);
      EXPECT_NE(e.description().find("U+"), std::string::npos) << e.description();
    }
    EXPECT_NO_THROW(textIndexKey(Format::Jet4, text));
  }
  // Every byte of the code page, the five without a character included,
  // and every character of the Basic Multilingual Plane is keyed.
  for (int b = 1; b < 0x100; ++b)
    EXPECT_NO_THROW(textIndexKey(Format::Jet3, decodeCp1252(std::vector<uint8_t>{static_cast<uint8_t>(b)}))) << b;
  for (uint32_t c = 1; c < 0x10000; ++c) {
    const std::string s = decodeUcs2(std::vector<uint8_t>{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    const std::vector<uint8_t> key = textIndexKey(Format::Jet4, "x" + s);
    ASSERT_GE(key.size(), 3u) << c;
    ASSERT_EQ(key.back(), 0x00) << c;
  }
  // Beyond the Basic Multilingual Plane: stored as two ignored halves.
  EXPECT_EQ(textIndexKey(Format::Jet4, "a\xf0\x9f\x98\x80"), textIndexKey(Format::Jet4, "a"));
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

TEST(CompareText, AccessOrderBeyondLatin1) {
  // Sorted as Access sorts them: case never counts, in any script; scripts
  // follow each other as in the code tables (Latin, Greek, Cyrillic, Hebrew,
  // Arabic, CJK).
  const std::vector<std::pair<Format, std::vector<std::string>>> cases = {
      {Format::Jet4,
       {"Dvo\xc5\x99\xc3\xa1k & Sons Bistro", "dvo\xc5\x99\xc3\xa1k & sons butcher shop",
        "DVO\xc5\x98\xc3\x81K & SONS GENERAL STORE"}},
      {Format::Jet4, {"\xce\xb1\xce\xb2", "\xce\x92\xce\xb3", "\xce\xb3"}},                  // αβ Βγ γ
      {Format::Jet4, {"\xd0\xb0", "\xd0\x91\xd0\xb0", "\xd0\xb1\xd0\xb1", "\xd1\x8f"}},  // а Ба бб я
      {Format::Jet4, {"Zebra", "\xce\xb1", "\xd0\xb0", "\xd7\x90", "\xd8\xa7", "\xe4\xb8\x80"}},  // α а א ا 一
      {Format::Jet3, {"\xc2\xbd", "Caf\xc3\xa9", "na\xc3\xafve", "\xc3\x91" "and\xc3\xba", "zo\xc3\xab"}},
  };
  for (const auto& [format, sorted] : cases)
    for (size_t i = 1; i < sorted.size(); ++i)
      EXPECT_LT(compareText(sorted[i - 1], sorted[i], format), 0) << sorted[i - 1] << " / " << sorted[i];
  // Capitals equal small letters; a combining accent equals the accented
  // letter.
  EXPECT_EQ(compareText("\xd0\x96\xce\xa9", "\xd0\xb6\xcf\x89"), 0);  // ЖΩ жω
  EXPECT_EQ(textIndexKey(Format::Jet4, "Cafe\xcc\x81s"), textIndexKey(Format::Jet4, "Caf\xc3\xa9s"));
  // Text a Jet3 file cannot hold still compares, after all it can.
  EXPECT_GT(compareText("\xd0\x96", "\xc3\xbf", Format::Jet3), 0);
}

}  // namespace
}  // namespace jet
