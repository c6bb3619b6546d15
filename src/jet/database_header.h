// The database header page (page 0): format version, code page, sort order
// and database key. Part of the page is obfuscated with RC4 (key
// kHeaderRc4Key) from offset 0x18: 126 bytes in Jet3, 128 in Jet4.
#pragma once

#include <cstdint>
#include <span>

#include "jet/format.h"

namespace jet {

struct DatabaseHeader {
  Format format = Format::Jet4;
  uint16_t codePage = 1252;
  uint32_t sortOrder = 0x0409;  // Jet3: 2 bytes; Jet4: LCID and version
  uint32_t databaseKey = 0;     // non-zero: every other page is RC4-encrypted
};

// Format of a file from its first bytes. Raises 3343 when they are not a Jet3
// or Jet4 header (too short, wrong magic or engine name, other versions).
Format detectFormat(std::span<const uint8_t> firstBytes);

// Decodes a whole header page. Raises 3343 as detectFormat does.
DatabaseHeader decodeDatabaseHeader(std::span<const uint8_t> page);

// RC4 keystream XOR: applying it twice restores the input. Used for the
// header block (key kHeaderRc4Key) and for encrypted pages (database key XOR
// page number).
void rc4Apply(uint32_t key, std::span<uint8_t> data);

// Flips the obfuscated block of a header page in place (decode or encode).
// REQUIRES: page.size() == layoutFor(format).pageSize.
void toggleHeaderObfuscation(Format format, std::span<uint8_t> page);

}  // namespace jet
