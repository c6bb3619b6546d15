// Appending little-endian integers to a growing byte buffer, for the
// writers that build records field by field.
#pragma once

#include <cstdint>
#include <vector>

namespace jet {

inline void appendU16(std::vector<uint8_t>& b, uint64_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendU32(std::vector<uint8_t>& b, uint64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace jet
