// Text at the file boundary. In memory all text is UTF-8.
//
// Jet3 stores text in the database's code page (1252, Western European, in
// every file we meet; other code pages are read as 1252). Jet4 stores UCS-2
// little-endian, optionally "compressed": the bytes FF FE, then runs of
// one-byte characters (high byte zero) and runs of two-byte characters, a
// 00 byte switching between the two, starting with one-byte characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace jet {

// Decodes stored text of a Text or Memo column, a column or index name, or a
// catalog string. Never fails: unpaired surrogates and a trailing odd byte
// become U+FFFD.
std::string decodeText(Format format, std::span<const uint8_t> stored);

// Code page 1252 bytes to UTF-8 and back. The five bytes without a
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the C1 controls of the
// same number and are written back as they were read.
std::string decodeCp1252(std::span<const uint8_t> bytes);
// The code page 1252 byte of a character, -1 when it has none.
int cp1252Byte(char32_t c);
// Raises 3421 naming the character when a character has no 1252 byte.
std::vector<uint8_t> encodeCp1252(std::string_view utf8);

// UCS-2 little-endian to UTF-8, without the compression prefix.
std::string decodeUcs2(std::span<const uint8_t> bytes);
// UTF-8 to UCS-2 little-endian. Raises 3421 for characters beyond U+FFFF
// and for invalid UTF-8.
std::vector<uint8_t> encodeUcs2(std::string_view utf8);

// Jet4 compressed form of UTF-8 text: FF FE, then the runs. Empty when the
// text cannot be compressed: a character whose low byte is 0 would read as a
// mode switch, and characters beyond U+FFFF have no UCS-2 form.
std::vector<uint8_t> compressUcs2(std::string_view utf8);

// Encodes text for storage: Jet3 in code page 1252; Jet4 compressed when
// `compress` is set and the text compresses, else plain UCS-2.
std::vector<uint8_t> encodeText(Format format, std::string_view utf8, bool compress);

// Number of characters (UTF-16 code units) in UTF-8 text, the unit Jet
// column sizes count.
size_t textLength(std::string_view utf8);

}  // namespace jet
