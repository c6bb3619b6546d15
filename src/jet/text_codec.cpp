/*
 * Converts between UTF-8 strings and the bytes Jet stores. Jet3 uses code page 1252, one byte per
 * character. Jet4 uses little-endian UTF-16, or a compressed form that begins FF FE and switches
 * between one-byte and two-byte runs at each zero byte. Encoders throw kCannotEncode for anything
 * they cannot represent. Decoders never throw and substitute U+FFFD instead. textLength counts the
 * UTF-16 units that encodeUcs2 would produce.
 */
#include "jet/text_codec.h"

#include <cstdio>

#include "jet/error.h"

namespace jet {

namespace {

// Code page 1252 bytes 0x80..0x9F; the rest of the page equals Latin-1.
// Zero marks the five bytes with no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;
// Lies above the largest Unicode code point, so it cannot be mistaken for a decoded character.
constexpr char32_t kInvalid = 0x110000;  // malformed UTF-8

// Standard UTF-8 bit packing by range. For example, U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads one code point from UTF-8; kInvalid for malformed input.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i++]);
  if (b0 < 0x80) return b0;
  // A lead byte from 0x80 to 0xBF is a continuation byte, so extra becomes -1 and the sequence is
  // rejected.
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || b0 > 0xF4) return kInvalid;
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. For
  // C3 A9, (0x03 << 6) | 0x29 gives 0xE9.
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // A truncated sequence or a missing continuation byte is rejected. i has already moved past
    // the lead byte, so callers still make progress.
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return kInvalid;
    c = (c << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  }
  return c;
}

[[noreturn]] void cannotEncode(char32_t c, const char* where) {
  if (c == kInvalid) throw Error(err::kCannotEncode, "The text is not valid UTF-8");
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  throw Error(err::kCannotEncode, std::string("The character ") + hex + " cannot be stored in " + where);
}

// UTF-16 code units of UTF-8 text; invalid UTF-8 raises 3421.
std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = nextCodePoint(utf8, i);
    if (c >= 0x10000) cannotEncode(c, "a Jet text column");
    out += static_cast<char16_t>(c);
  }
  return out;
}

}  // namespace

// Bytes below 0x80 pass through unchanged and bytes from 0xA0 up equal their code point. Only 0x80
// to 0x9F use the table. A zero entry decodes to the code point equal to the byte itself.
std::string decodeCp1252(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b < 0xA0) {
      char16_t c = kCp1252High[b - 0x80];
      appendUtf8(out, c ? c : b);
    } else {
      appendUtf8(out, b);
    }
  }
  return out;
}

// The inverse of decodeCp1252, returning -1 when no byte fits. A code point equal to a byte with a
// zero table entry maps back to that byte, so decoding and re-encoding round-trips.
int cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<int>(c);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == char32_t(0x80 + k))) return 0x80 + k;
  return -1;
}

std::vector<uint8_t> encodeCp1252(std::string_view utf8) {
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = nextCodePoint(utf8, i);
    const int b = cp1252Byte(c);
    if (b < 0) cannotEncode(c, "this database's code page (1252)");
    out.push_back(static_cast<uint8_t>(b));
  }
  return out;
}

// Pairs a high surrogate with a following low surrogate. A lone surrogate becomes U+FFFD, and so
// does a trailing odd byte.
std::string decodeUcs2(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = bytes[i] | (bytes[i + 1] << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, (c >= 0xD800 && c < 0xE000) ? kReplacement : c);
  }
  if (i < bytes.size()) appendUtf8(out, kReplacement);
  return out;
}

std::vector<uint8_t> encodeUcs2(std::string_view utf8) {
  std::u16string units = toUtf16(utf8);
  std::vector<uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t c : units) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// For example, "A€" becomes FF FE 41 00 AC 20. The zero switches to two-byte mode for U+20AC.
std::vector<uint8_t> compressUcs2(std::string_view utf8) {
  std::u16string units = toUtf16(utf8);
  if (units.empty()) return {};
  std::vector<uint8_t> out = {0xFF, 0xFE};
  bool oneByte = true;
  for (char16_t c : units) {
    // Zero is the mode switch, so a unit whose low byte is zero cannot be stored. The function
    // returns empty in that case, as it does for empty input, and encodeText falls back to plain
    // UCS-2.
    if ((c & 0xFF) == 0) return {};
    bool fits = c < 0x100;
    if (fits != oneByte) {
      out.push_back(0);
      oneByte = fits;
    }
    out.push_back(static_cast<uint8_t>(c));
    if (!oneByte) out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

std::string decodeText(Format format, std::span<const uint8_t> stored) {
  if (format == Format::Jet3) return decodeCp1252(stored);
  // Without the FF FE marker, Jet4 text is read as plain UCS-2.
  if (stored.size() < 2 || stored[0] != 0xFF || stored[1] != 0xFE) return decodeUcs2(stored);
  std::string out;
  out.reserve(stored.size());
  bool oneByte = true;
  for (size_t i = 2; i < stored.size();) {
    if (stored[i] == 0) {
      oneByte = !oneByte;
      ++i;
    } else if (oneByte) {
      appendUtf8(out, stored[i++]);
    } else if (i + 1 < stored.size()) {
      // Two-byte runs may hold surrogate pairs; decodeUcs2 pairs them up.
      size_t end = i;
      while (end + 1 < stored.size() && stored[end] != 0) end += 2;
      // The run ends at a zero byte aligned to a two-byte boundary, which then flips the mode back
      // on the next pass.
      out += decodeUcs2(stored.subspan(i, end - i));
      i = end;
    } else {
      break;  // a lone trailing byte of a two-byte run carries no character
    }
  }
  return out;
}

std::vector<uint8_t> encodeText(Format format, std::string_view utf8, bool compress) {
  if (format == Format::Jet3) return encodeCp1252(utf8);
  if (compress) {
    std::vector<uint8_t> packed = compressUcs2(utf8);
    if (!packed.empty()) return packed;
  }
  return encodeUcs2(utf8);
}

// Characters at or above 0x10000 count as two units. Malformed UTF-8 counts as one unit per failed
// read.
size_t textLength(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = nextCodePoint(utf8, i);
    units += (c >= 0x10000 && c != kInvalid) ? 2 : 1;
  }
  return units;
}

}  // namespace jet
