// Little-endian field access inside a page or a record. Every read is checked
// against the end of the buffer: an offset taken from a damaged file raises
// error 3049 instead of reading outside it.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "jet/error.h"

namespace jet {

// Raises error 3049 ("damaged") with the given description.
[[noreturn]] void throwCorrupt(const std::string& what);

// Rethrows `e`; a damage report (3049) that does not yet name the file gets
// "<path>: <context>" in front, so the user learns which file is damaged.
[[noreturn]] void rethrowNamingFile(const Error& e, const std::string& path,
                                    const std::string& context = "");

using ByteSpan = std::span<const uint8_t>;

// REQUIRES nothing of the offset: out-of-range reads raise 3049.
inline void requireRange(ByteSpan b, size_t offset, size_t size) {
  if (offset > b.size() || size > b.size() - offset)
    throwCorrupt("a field at offset " + std::to_string(offset) + " runs past the end of its " +
                 std::to_string(b.size()) + "-byte record");
}

inline uint8_t readU8(ByteSpan b, size_t offset) {
  requireRange(b, offset, 1);
  return b[offset];
}
inline uint16_t readU16(ByteSpan b, size_t offset) {
  requireRange(b, offset, 2);
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}
inline uint32_t readU24(ByteSpan b, size_t offset) {
  requireRange(b, offset, 3);
  return b[offset] | (b[offset + 1] << 8) | (static_cast<uint32_t>(b[offset + 2]) << 16);
}
inline uint32_t readU32(ByteSpan b, size_t offset) {
  requireRange(b, offset, 4);
  return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) |
         (static_cast<uint32_t>(b[offset + 3]) << 24);
}
inline uint64_t readU64(ByteSpan b, size_t offset) {
  return readU32(b, offset) | (static_cast<uint64_t>(readU32(b, offset + 4)) << 32);
}
inline ByteSpan slice(ByteSpan b, size_t offset, size_t size) {
  requireRange(b, offset, size);
  return b.subspan(offset, size);
}

// Writers for page images under construction; the caller sizes the buffer.
inline void writeU8(std::span<uint8_t> b, size_t offset, uint8_t v) { b[offset] = v; }
inline void writeU16(std::span<uint8_t> b, size_t offset, uint16_t v) {
  b[offset] = static_cast<uint8_t>(v);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline void writeU24(std::span<uint8_t> b, size_t offset, uint32_t v) {
  for (int i = 0; i < 3; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeU32(std::span<uint8_t> b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void writeU64(std::span<uint8_t> b, size_t offset, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace jet
