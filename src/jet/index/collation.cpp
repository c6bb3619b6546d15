#include "jet/index/collation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "jet/error.h"

namespace jet {
namespace {

// A text key has up to four parts, each closed by kSectionEnd, the whole key
// by kKeyEnd:
//  1. primary weights, one or two bytes per character (two letters for the
//     expanding characters);
//  2. Jet4: one secondary (accent) weight per weighted character, kNoAccent
//     when it has none, trailing kNoAccent weights left off;
//  3. and 4. always empty in the keys Access writes under General order
//     (the order records no case);
//  5. Jet4: "unweighted" characters (apostrophe, hyphen, controls) do not
//     take part in the primary order; each leaves a 4-byte record of where it
//     stood and which it was.
// Trailing empty parts are left off together with their end marks.
constexpr uint8_t kSectionEnd = 0x01;
constexpr uint8_t kKeyEnd = 0x00;
constexpr uint8_t kNoAccent = 0x02;
constexpr size_t kMaxKeyedCharacters = 255;

// Record of an unweighted character: 0x8000 | (7 + 4 * weighted characters
// before it) big-endian, 0x06, the character's code.
constexpr uint16_t kRecordPositionFlag = 0x8000;
constexpr uint16_t kRecordPositionBase = 7;
constexpr uint16_t kRecordPositionStep = 4;
constexpr uint8_t kRecordKind = 0x06;

struct Weight {
  uint8_t primary[2] = {0, 0};  // second byte 0 when one byte
  uint8_t extra = kNoAccent;    // Jet4 secondary weight; Jet3 accent mark (0: none)
  uint8_t unweighted = 0;       // Jet4: record code when the character has no primary weight
  bool known = false;
};

struct Letter {
  char32_t base;
  uint8_t jet4;
  uint8_t jet3;  // 0 when not learned
};

// Letters and their primary weights in both formats.
constexpr std::array<Letter, 26> kLetters{{
    {U'a', 0x4A, 0x60}, {U'b', 0x4C, 0x61}, {U'c', 0x4D, 0x62}, {U'd', 0x4F, 0x64},
    {U'e', 0x51, 0x66}, {U'f', 0x53, 0x67}, {U'g', 0x55, 0x68}, {U'h', 0x57, 0x69},
    {U'i', 0x59, 0x6A}, {U'j', 0x5B, 0x6B}, {U'k', 0x5C, 0x6C}, {U'l', 0x5E, 0x6D},
    {U'm', 0x60, 0x6F}, {U'n', 0x62, 0x70}, {U'o', 0x64, 0x72}, {U'p', 0x66, 0x73},
    {U'q', 0x68, 0x74}, {U'r', 0x69, 0x75}, {U's', 0x6B, 0x76}, {U't', 0x6D, 0x77},
    {U'u', 0x6F, 0x78}, {U'v', 0x71, 0x7A}, {U'w', 0x73, 0x7B}, {U'x', 0x75, 0x7C},
    {U'y', 0x76, 0x7D}, {U'z', 0x78, 0x7E},
}};

uint8_t jet4Letter(char32_t c) {
  return kLetters[static_cast<size_t>(c - U'a')].jet4;
}

struct Symbol {
  char32_t c;
  uint8_t first;
  uint8_t second;
};

// Jet4 primary weights of the printable characters other than letters and
// digits, up to U+00BF.
constexpr Symbol kJet4Symbols[] = {
    {U'\t', 0x08, 0x03}, {U'\n', 0x08, 0x04}, {U'\v', 0x08, 0x05}, {U'\f', 0x08, 0x06},
    {U'\r', 0x08, 0x07}, {U' ', 0x07, 0},     {U'!', 0x09, 0},     {U'"', 0x0A, 0},
    {U'#', 0x0C, 0},     {U'$', 0x0E, 0},     {U'%', 0x10, 0},     {U'&', 0x12, 0},
    {U'(', 0x14, 0},     {U')', 0x16, 0},     {U'*', 0x18, 0},     {U'+', 0x2C, 0},
    {U',', 0x1A, 0},     {U'.', 0x1C, 0},     {U'/', 0x1E, 0},     {U':', 0x20, 0},
    {U';', 0x22, 0},     {U'<', 0x2E, 0},     {U'=', 0x30, 0},     {U'>', 0x32, 0},
    {U'?', 0x24, 0},     {U'@', 0x26, 0},     {U'[', 0x27, 0},     {U'\\', 0x29, 0},
    {U']', 0x2A, 0},     {U'^', 0x2B, 0x02},  {U'_', 0x2B, 0x03},  {U'`', 0x2B, 0x07},
    {U'{', 0x2B, 0x09},  {U'|', 0x2B, 0x0B},  {U'}', 0x2B, 0x0D},  {U'~', 0x2B, 0x0F},
    {0xA0, 0x08, 0x02},  {0xA1, 0x2B, 0x10},  {0xA2, 0x34, 0xA6},  {0xA3, 0x34, 0xA7},
    {0xA4, 0x34, 0xA8},  {0xA5, 0x34, 0xA9},  {0xA6, 0x2B, 0x11},  {0xA7, 0x34, 0xAA},
    {0xA8, 0x2B, 0x12},  {0xA9, 0x34, 0xAB},  {0xAB, 0x33, 0x05},  {0xAC, 0x34, 0xAC},
    {0xAE, 0x34, 0xAD},  {0xAF, 0x2B, 0x13},  {0xB0, 0x34, 0xAE},  {0xB1, 0x33, 0x04},
    {0xB4, 0x2B, 0x14},  {0xB5, 0x34, 0xAF},  {0xB6, 0x34, 0xB0},  {0xB7, 0x34, 0xB1},
    {0xB8, 0x2B, 0x15},  {0xBB, 0x33, 0x07},  {0xBC, 0x37, 0x12},  {0xBD, 0x37, 0x16},
    {0xBE, 0x37, 0x1A},  {0xBF, 0x2B, 0x16},  {0xD7, 0x33, 0x09},  {0xF7, 0x33, 0x0A},
};

// U+00E0..U+00FE, with U+00DF (ß) in the place of U+00FF: base letter and
// secondary weight; the upper case letters U+00C0..U+00DE fold onto them.
// An empty second letter means one primary weight; U+00F7 (÷) is a symbol.
struct Accented {
  char32_t first;
  char32_t second;
  uint8_t extra;
};
constexpr std::array<Accented, 32> kJet4Accented{{
    {U'a', 0, 0x0F},    {U'a', 0, 0x0E}, {U'a', 0, 0x12}, {U'a', 0, 0x19},    // À Á Â Ã
    {U'a', 0, 0x13},    {U'a', 0, 0x1A}, {U'a', U'e', 0x02}, {U'c', 0, 0x1C},  // Ä Å Æ Ç
    {U'e', 0, 0x0F},    {U'e', 0, 0x0E}, {U'e', 0, 0x12}, {U'e', 0, 0x13},    // È É Ê Ë
    {U'i', 0, 0x0F},    {U'i', 0, 0x0E}, {U'i', 0, 0x12}, {U'i', 0, 0x13},    // Ì Í Î Ï
    {U'd', 0, 0x68},    {U'n', 0, 0x19}, {U'o', 0, 0x0F}, {U'o', 0, 0x0E},    // Ð Ñ Ò Ó
    {U'o', 0, 0x12},    {U'o', 0, 0x19}, {U'o', 0, 0x13}, {0, 0, 0},          // Ô Õ Ö (÷)
    {U'o', 0, 0x21},    {U'u', 0, 0x0F}, {U'u', 0, 0x0E}, {U'u', 0, 0x12},    // Ø Ù Ú Û
    {U'u', 0, 0x13},    {U'y', 0, 0x0E}, {U't', U'h', 0x02}, {U's', U's', 0x02},  // Ü Ý Þ ß
}};

// Jet3 primary weights other than letters and digits (Jet3 weighs the
// apostrophe and the hyphen like any other character). Access 97 gives the
// ASCII punctuation from the space to the underscore consecutive weights in
// ASCII order: the catalog and user indexes of the Access-written files show
// space 0x11, & 0x17, ' 0x18, ( 0x19, ) 0x1A, , 0x1D, - 0x1E, . 0x1F, / 0x20
// and _ 0x2C ("MSP_PROJECTS", "Employees (page break)"), and each run of
// weights between two of these holds exactly the ASCII characters between
// them. What follows the underscore (` { | } ~) no file shows.
constexpr Symbol kJet3Symbols[] = {
    {U' ', 0x11, 0}, {U'!', 0x12, 0}, {U'"', 0x13, 0}, {U'#', 0x14, 0},  {U'$', 0x15, 0},
    {U'%', 0x16, 0}, {U'&', 0x17, 0}, {U'\'', 0x18, 0}, {U'(', 0x19, 0}, {U')', 0x1A, 0},
    {U'*', 0x1B, 0}, {U'+', 0x1C, 0}, {U',', 0x1D, 0},  {U'-', 0x1E, 0},  {U'.', 0x1F, 0},
    {U'/', 0x20, 0}, {U':', 0x21, 0}, {U';', 0x22, 0},  {U'<', 0x23, 0},  {U'=', 0x24, 0},
    {U'>', 0x25, 0}, {U'?', 0x26, 0}, {U'@', 0x27, 0},  {U'[', 0x28, 0},  {U'\\', 0x29, 0},
    {U']', 0x2A, 0}, {U'^', 0x2B, 0}, {U'_', 0x2C, 0},  {0xF8, 0x81, 0},
};

char32_t foldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

Weight jet4Weight(char32_t c) {
  Weight w;
  c = foldCase(c);
  if (c >= U'a' && c <= U'z') {
    w.primary[0] = jet4Letter(c);
    w.known = true;
  } else if (c >= U'0' && c <= U'9') {
    w.primary[0] = static_cast<uint8_t>(0x36 + 2 * (c - U'0'));
    w.known = true;
  } else if (c == 0xB9 || c == 0xB2 || c == 0xB3) {  // ¹ ² ³ weigh as their digits
    w.primary[0] = static_cast<uint8_t>(0x36 + 2 * (c == 0xB9 ? 1 : c - 0xB0));
    w.known = true;
  } else if (c == 0xAA || c == 0xBA) {  // ª º: a and o, marked as ordinals
    w.primary[0] = jet4Letter(c == 0xAA ? U'a' : U'o');
    w.extra = 0x03;
    w.known = true;
  } else if (c == 0xFF) {  // ÿ: y with the diaeresis
    w.primary[0] = jet4Letter(U'y');
    w.extra = 0x13;
    w.known = true;
  } else if (c == 0xDF || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    const Accented& a = kJet4Accented[c == 0xDF ? 31 : c - 0xE0];
    w.primary[0] = jet4Letter(a.first);
    if (a.second != 0) w.primary[1] = jet4Letter(a.second);
    w.extra = a.extra;
    w.known = true;
  } else if (c == U'\'') {
    w.unweighted = 0x80;
    w.known = true;
  } else if (c == U'-') {
    w.unweighted = 0x82;
    w.known = true;
  } else if (c == 0xAD) {  // soft hyphen
    w.unweighted = 0x83;
    w.known = true;
  } else if (c >= 0x01 && c <= 0x08) {
    w.unweighted = static_cast<uint8_t>(0x03 + (c - 0x01));
    w.known = true;
  } else if (c >= 0x0E && c <= 0x1F) {
    w.unweighted = static_cast<uint8_t>(0x0B + (c - 0x0E));
    w.known = true;
  } else if (c >= 0x7F && c <= 0x9F) {
    w.unweighted = static_cast<uint8_t>(0x1D + (c - 0x7F));
    w.known = true;
  } else {
    for (const Symbol& s : kJet4Symbols) {
      if (s.c == c) {
        w.primary[0] = s.first;
        w.primary[1] = s.second;
        w.known = true;
        break;
      }
    }
  }
  return w;
}

// Jet3 records accents as a string of 4-bit marks after the primary
// weights: one per letter that can carry an accent (a c e i n o s u y, the
// two letters of ß counted), kJet3Plain when it carries none, else the
// accent's mark; other characters leave no mark.
constexpr uint8_t kJet3Plain = 2;

bool jet3TakesMark(char32_t c) {
  return c == U'a' || c == U'c' || c == U'e' || c == U'i' || c == U'n' || c == U'o' ||
         c == U's' || c == U'u' || c == U'y';
}

// The accented letters Access-written Jet3 files show: base letter and mark
// (3 grave, 4 acute, 5 circumflex, 6 diaeresis, 7 tilde, 8 ring).
struct Jet3Accented {
  char32_t c;
  char32_t base;
  uint8_t mark;
};
constexpr Jet3Accented kJet3Accented[] = {
    {0xE1, U'a', 4}, {0xE2, U'a', 5}, {0xE3, U'a', 7}, {0xE4, U'a', 6}, {0xE5, U'a', 8},
    {0xE8, U'e', 3}, {0xE9, U'e', 4}, {0xEA, U'e', 5}, {0xF3, U'o', 4}, {0xF4, U'o', 5},
    {0xF6, U'o', 6}, {0xFC, U'u', 6},
};

Weight jet3Weight(char32_t c) {
  Weight w;
  w.extra = 0;
  c = foldCase(c);
  if (c >= U'a' && c <= U'z') {
    w.primary[0] = kLetters[static_cast<size_t>(c - U'a')].jet3;
    w.extra = jet3TakesMark(c) ? kJet3Plain : 0;
    w.known = true;
  } else if (c >= U'0' && c <= U'9') {
    w.primary[0] = static_cast<uint8_t>(0x56 + (c - U'0'));
    w.known = true;
  } else if (c == 0xDF) {  // ß: "ss"
    w.primary[0] = w.primary[1] = kLetters[U's' - U'a'].jet3;
    w.extra = kJet3Plain;
    w.known = true;
  } else {
    for (const Jet3Accented& a : kJet3Accented) {
      if (a.c == c) {
        w.primary[0] = kLetters[static_cast<size_t>(a.base - U'a')].jet3;
        w.extra = a.mark;
        w.known = true;
        return w;
      }
    }
    for (const Symbol& s : kJet3Symbols) {
      if (s.c == c) {
        w.primary[0] = s.first;
        w.known = true;
        break;
      }
    }
  }
  return w;
}

// The Jet3 mark string: a 0 nibble, the marks up to the last accent, a 0
// nibble ending them, packed high nibble first and padded with 0.
void appendJet3Marks(std::vector<uint8_t>& key, std::vector<uint8_t> marks) {
  while (!marks.empty() && marks.back() == kJet3Plain) marks.pop_back();
  marks.insert(marks.begin(), 0);
  marks.push_back(0);
  if (marks.size() % 2 != 0) marks.push_back(0);
  for (size_t i = 0; i < marks.size(); i += 2) key.push_back(static_cast<uint8_t>(marks[i] << 4 | marks[i + 1]));
}

// Decodes UTF-8 leniently: a malformed sequence gives U+FFFD for its first
// byte (such text cannot be keyed anyway).
std::u32string codePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto cont = static_cast<uint8_t>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The characters that are keyed: trailing spaces dropped, at most 255.
std::u32string keyedCharacters(std::string_view utf8) {
  std::u32string chars = codePoints(utf8);
  while (!chars.empty() && chars.back() == U' ') chars.pop_back();
  if (chars.size() > kMaxKeyedCharacters) chars.resize(kMaxKeyedCharacters);
  return chars;
}

[[noreturn]] void refuseCharacter(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  throw Error(err::kCannotEncode,
              std::string("The character ") + code +
                  " cannot be placed in a text index key: its position in the database's "
                  "sort order is not known");
}

// Builds the key. With `lenient`, a character without known weights takes a
// primary weight after every known one (0xFF, then its code point) instead
// of being refused; such keys are for comparison only, never stored.
std::vector<uint8_t> buildKey(Format format, std::string_view utf8, bool lenient) {
  const std::u32string chars = keyedCharacters(utf8);
  std::vector<uint8_t> key;
  std::vector<uint8_t> extras;
  std::vector<uint8_t> records;
  uint16_t weighted = 0;
  for (char32_t c : chars) {
    const Weight w = format == Format::Jet3 ? jet3Weight(c) : jet4Weight(c);
    if (!w.known) {
      if (!lenient) refuseCharacter(c);
      key.push_back(0xFF);
      key.push_back(static_cast<uint8_t>(c >> 16));
      key.push_back(static_cast<uint8_t>(c >> 8));
      key.push_back(static_cast<uint8_t>(c));
      extras.push_back(kNoAccent);
      ++weighted;
      continue;
    }
    if (w.unweighted != 0) {
      const uint16_t position = static_cast<uint16_t>(
          kRecordPositionFlag | (kRecordPositionBase + kRecordPositionStep * weighted));
      records.push_back(static_cast<uint8_t>(position >> 8));
      records.push_back(static_cast<uint8_t>(position));
      records.push_back(kRecordKind);
      records.push_back(w.unweighted);
      continue;
    }
    key.push_back(w.primary[0]);
    if (w.primary[1] != 0) key.push_back(w.primary[1]);
    if (format == Format::Jet4) {
      extras.push_back(w.extra);
    } else if (w.extra != 0) {
      extras.push_back(w.extra);
      if (w.primary[1] != 0) extras.push_back(w.extra);
    }
    ++weighted;
  }
  if (format == Format::Jet3) {
    appendJet3Marks(key, std::move(extras));
    return key;
  }
  while (!extras.empty() && extras.back() == kNoAccent) extras.pop_back();
  key.push_back(kSectionEnd);
  key.insert(key.end(), extras.begin(), extras.end());
  if (!records.empty()) {
    key.push_back(kSectionEnd);
    key.push_back(kSectionEnd);
    key.push_back(kSectionEnd);
    key.insert(key.end(), records.begin(), records.end());
  }
  key.push_back(kKeyEnd);
  return key;
}

}  // namespace

std::vector<uint8_t> textIndexKey(Format format, std::string_view utf8) {
  return buildKey(format, utf8, false);
}

bool canIndexText(Format format, std::string_view utf8) {
  for (char32_t c : keyedCharacters(utf8)) {
    const Weight w = format == Format::Jet3 ? jet3Weight(c) : jet4Weight(c);
    if (!w.known) return false;
  }
  return true;
}

int compareText(std::string_view a, std::string_view b, Format format) {
  const std::vector<uint8_t> ka = buildKey(format, a, true);
  const std::vector<uint8_t> kb = buildKey(format, b, true);
  const auto order = std::lexicographical_compare_three_way(ka.begin(), ka.end(), kb.begin(), kb.end());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace jet
