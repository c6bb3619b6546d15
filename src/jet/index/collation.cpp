#include "jet/index/collation.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "jet/error.h"
#include "jet/index/sort_table/general_sort_table.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

using sort_table::Entry;
using sort_table::Kind;

constexpr size_t kMaxKeyedCharacters = 255;

// A Jet4 text key, as the Access-written index pages show it:
//  1. the main bytes of every character in turn, then kSectionEnd;
//  2. the accent bytes: one or more per character that has main bytes, up
//     to the last one with an accent, kNoAccent standing for none (trailing
//     kNoAccent left off); a combining mark adds its value to the accent of
//     the character before it;
//  3. only when kana or unprintable characters occur: two kSectionEnd, the
//     kana flags (2 bits each, three to a byte after kKanaFlagsStart, plain
//     kana at the end left off) closed by kKanaEnd, and kKanaBeforeRecords
//     when records follow;
//  4. kSectionEnd and a 4-byte record per unprintable character (apostrophe,
//     hyphen, controls), which takes no part in the main order: 0x8000 |
//     (7 + 4 * its position) big-endian, 0x06, its code. The position counts
//     the accent bytes before it, or the characters before it where no accent
//     byte has been written yet.
// The key ends with kKeyEnd. No part records case: General order has none.
constexpr uint8_t kSectionEnd = 0x01;
constexpr uint8_t kKeyEnd = 0x00;
constexpr uint8_t kNoAccent = 0x02;
constexpr uint16_t kRecordPositionFlag = 0x8000;
constexpr uint16_t kRecordPositionBase = 7;
constexpr uint16_t kRecordPositionStep = 4;
constexpr uint8_t kRecordKind = 0x06;
constexpr uint8_t kKanaFlagsStart = 0x80;
constexpr uint8_t kSmallKanaFlag = 0x02;
constexpr uint8_t kPlainKanaFlag = 0x03;
constexpr uint8_t kKanaEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kKanaBeforeRecords = 0xFF;

// A Jet3 text key: the main bytes, then the accents as 4-bit marks, one per
// character that takes one (Significant: kJet3Plain; International: its
// accent), up to the last accent: a 0 nibble, the marks, a 0 nibble, packed
// high nibble first and padded with 0.
constexpr uint8_t kJet3Plain = 2;

// A character a Jet3 file cannot hold sorts after every other when texts
// are compared: kUnknownMain, then its code point.
constexpr uint8_t kUnknownMain = 0xFF;

// The code point of the sequence of more than one byte at s[i] (see
// nextCodePoint), kept out of line so that reading ASCII costs a
// comparison.
[[gnu::noinline]] char32_t multiByteCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i]);
  const size_t length = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += length;
  return c;
}

// Reads one code point of UTF-8; a malformed sequence gives U+FFFD for its
// first byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b >= 0x80) return multiByteCodePoint(s, i);
  ++i;
  return b;
}

// The bytes of `utf8` that are keyed: at most 255 characters (UTF-16
// units, as Jet counts them), trailing spaces dropped.
std::string_view keyedPart(std::string_view utf8) {
  size_t i = 0, units = 0, end = 0;
  while (i < utf8.size() && units < kMaxKeyedCharacters) {
    const char32_t c = nextCodePoint(utf8, i);
    units += c >= 0x10000 ? 2 : 1;
    if (c != U' ') end = i;
  }
  return utf8.substr(0, end);
}

uint16_t jet4Code(char16_t unit) {
  if (unit < 0x100) return sort_table::kJet4Latin1[unit];
  const unsigned block = unit >> 8;
  const auto offset = static_cast<uint8_t>(unit);
  const sort_table::Run* first = sort_table::kJet4Runs + sort_table::kJet4BlockRuns[block];
  const sort_table::Run* last = sort_table::kJet4Runs + sort_table::kJet4BlockRuns[block + 1];
  const sort_table::Run* run =
      std::upper_bound(first, last, offset, [](uint8_t o, const sort_table::Run& r) { return o < r.first; }) - 1;
  return run->step ? static_cast<uint16_t>(run->code + (offset - run->first)) : run->code;
}

[[noreturn]] void refuseCharacter(char32_t c, std::string_view utf8) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  throw Error(err::kCannotEncode, std::string("The character ") + code + " (" + std::string(utf8) +
                                      ") is not in code page 1252: a Jet3 database cannot hold it");
}

// Builds one text key at the end of a caller's buffer.
class KeyBuilder {
 public:
  KeyBuilder(Format format, bool lenient, std::vector<uint8_t>& key)
      : format_(format), lenient_(lenient), key_(key) {}

  void build(std::string_view utf8) {
    const std::string_view keyed = keyedPart(utf8);
    // Most characters take two bytes or less; a buffer that already holds
    // keys grows as vectors do.
    const size_t expected = key_.size() + 2 * keyed.size() + 8;
    if (expected > key_.capacity()) key_.reserve(std::max(expected, 2 * key_.capacity()));
    for (size_t i = 0; i < keyed.size();) {
      const size_t start = i;
      const char32_t c = nextCodePoint(keyed, i);
      if (format_ == Format::Jet3) {
        addJet3(c, keyed.substr(start, i - start));
      } else if (c >= 0x10000) {  // a surrogate pair: both halves are ignored
        addJet4(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        addJet4(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        addJet4(static_cast<char16_t>(c));
      }
    }
    if (format_ == Format::Jet3) finishJet3();
    else finishJet4();
  }

 private:
  void appendMain(const Entry& e) {
    for (uint8_t i = 0; i < e.main; ++i) key_.push_back(e.bytes[i]);
  }

  // Accent bytes for every character before `position` that has none yet.
  void padAccents(size_t position) {
    if (accentCharacters_ < position) {
      accents_.insert(accents_.end(), position - accentCharacters_, kNoAccent);
      accentCharacters_ = position;
    }
  }

  void addJet4(char16_t unit) {
    const uint16_t code = jet4Code(unit);
    if (code >= sort_table::kFirstDirectCode) {
      key_.push_back(static_cast<uint8_t>(code >> 8));
      key_.push_back(static_cast<uint8_t>(code));
      ++characters_;
      return;
    }
    const Entry& e = sort_table::kJet4Entries[code];
    // Tested ahead of the switch: most characters of most texts are simple,
    // and a branch the processor foresees costs less than a jump table.
    if (e.kind == Kind::Simple) {
      appendMain(e);
      ++characters_;
      return;
    }
    const size_t position = characters_;
    switch (e.kind) {
      case Kind::Ignored:
        return;
      case Kind::Simple:
      case Kind::Significant:
        appendMain(e);
        ++characters_;
        return;
      case Kind::International:
      case Kind::Kana:
      case Kind::SmallKana:
        appendMain(e);
        ++characters_;
        if (e.extra != 0) {
          padAccents(position);
          accents_.insert(accents_.end(), e.bytes + e.main, e.bytes + e.main + e.extra);
          accentCharacters_ = position + 1;
        }
        if (e.kind != Kind::International) {
          sawKana_ = true;
          kana_.push_back(e.kind == Kind::SmallKana ? kSmallKanaFlag : kPlainKanaFlag);
        }
        return;
      case Kind::Unprintable: {
        const size_t at = accents_.size() + (position - accentCharacters_) - accentPrefix_;
        const auto field = static_cast<uint16_t>(kRecordPositionFlag | (kRecordPositionBase + kRecordPositionStep * at));
        records_.push_back(static_cast<uint8_t>(field >> 8));
        records_.push_back(static_cast<uint8_t>(field));
        records_.push_back(kRecordKind);
        records_.push_back(e.bytes[0]);
        return;
      }
      case Kind::Modifier:
        padAccents(position);
        if (accents_.empty()) {
          accents_.push_back(e.bytes[0]);
          accentPrefix_ = 1;
        } else {
          accents_.back() = static_cast<uint8_t>(accents_.back() + e.bytes[0]);
        }
        return;
    }
  }

  void finishJet4() {
    while (!accents_.empty() && accents_.back() <= kNoAccent) accents_.pop_back();
    key_.push_back(kSectionEnd);
    key_.insert(key_.end(), accents_.begin(), accents_.end());
    if (sawKana_ || !records_.empty()) {
      key_.push_back(kSectionEnd);
      key_.push_back(kSectionEnd);
      if (sawKana_) {
        while (!kana_.empty() && kana_.back() == kPlainKanaFlag) kana_.pop_back();
        for (size_t i = 0; i < kana_.size(); i += 3) {
          uint8_t packed = kKanaFlagsStart;
          for (size_t k = 0; k < 3 && i + k < kana_.size(); ++k)
            packed = static_cast<uint8_t>(packed | kana_[i + k] << (2 * (2 - k)));
          key_.push_back(packed);
        }
        key_.insert(key_.end(), std::begin(kKanaEnd), std::end(kKanaEnd));
        if (!records_.empty()) key_.push_back(kKanaBeforeRecords);
      }
      if (!records_.empty()) {
        key_.push_back(kSectionEnd);
        key_.insert(key_.end(), records_.begin(), records_.end());
      }
    }
    key_.push_back(kKeyEnd);
  }

  void addJet3(char32_t c, std::string_view utf8) {
    const int byte = c < 0x80 ? static_cast<int>(c) : cp1252Byte(c);
    if (byte < 0) {
      if (!lenient_) refuseCharacter(c, utf8);
      key_.push_back(kUnknownMain);
      key_.push_back(static_cast<uint8_t>(c >> 16));
      key_.push_back(static_cast<uint8_t>(c >> 8));
      key_.push_back(static_cast<uint8_t>(c));
      return;
    }
    const Entry& e = sort_table::kJet3[byte];
    appendMain(e);
    // Plain marks are written only once an accent follows them: the marks
    // end at the last accent.
    if (e.kind == Kind::Significant) {
      plainMarks_ += e.main;
    } else if (e.kind == Kind::International) {
      accents_.insert(accents_.end(), plainMarks_, kJet3Plain);
      plainMarks_ = 0;
      accents_.push_back(e.bytes[e.main]);
    }
  }

  void finishJet3() {
    while (!accents_.empty() && accents_.back() == kJet3Plain) accents_.pop_back();
    // The nibbles: 0, the marks, 0, and a 0 to fill the last byte.
    const auto nibble = [this](size_t i) -> uint8_t { return i == 0 || i > accents_.size() ? 0 : accents_[i - 1]; };
    for (size_t i = 0; i < accents_.size() + 2; i += 2)
      key_.push_back(static_cast<uint8_t>(nibble(i) << 4 | nibble(i + 1)));
  }

  Format format_;
  bool lenient_;
  std::vector<uint8_t>& key_;
  std::vector<uint8_t> accents_;  // Jet3: the marks up to the last accent
  size_t plainMarks_ = 0;         // Jet3: plain marks since the last accent
  std::vector<uint8_t> records_;
  std::vector<uint8_t> kana_;
  bool sawKana_ = false;
  size_t characters_ = 0;        // characters with main bytes so far
  size_t accentCharacters_ = 0;  // characters accents_ speaks for
  size_t accentPrefix_ = 0;      // 1 when accents_ starts with a mark no character carries
};

}  // namespace

void appendTextIndexKey(Format format, std::string_view utf8, std::vector<uint8_t>& key) {
  KeyBuilder(format, false, key).build(utf8);
}

std::vector<uint8_t> textIndexKey(Format format, std::string_view utf8) {
  std::vector<uint8_t> key;
  appendTextIndexKey(format, utf8, key);
  return key;
}

void appendTextSortKey(std::string_view utf8, Format format, std::vector<uint8_t>& key) {
  KeyBuilder(format, true, key).build(utf8);
}

std::vector<uint8_t> textSortKey(std::string_view utf8, Format format) {
  std::vector<uint8_t> key;
  appendTextSortKey(utf8, format, key);
  return key;
}

int compareSortKeys(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const auto order = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int compareText(std::string_view a, std::string_view b, Format format) {
  return compareSortKeys(textSortKey(a, format), textSortKey(b, format));
}

}  // namespace jet
