// Test helpers of the index layer: the Access-written .mdb fixtures read as
// raw page images, and key bytes written as hex text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet::testing {

// "7f 00 1a" -> {0x7F, 0x00, 0x1A}
inline std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  // Steps three characters per byte, two hex digits and a separator; the bound needs both digits
  // inside the text, so "7f 00 1a" gives three bytes and a lone trailing digit is dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 3)
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Sorted because directory_iterator's order is unspecified, so the fixtures are visited in the
// same order on every run.
inline std::vector<std::filesystem::path> fixtureFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(BRAMLO_FIXTURES_DIR) + "/jet"))
    if (entry.path().extension() == ".mdb") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct RawFile {
  Format format = Format::Jet4;
  uint32_t pageSize = 4096;
  std::vector<uint8_t> bytes;

  // Integer division leaves a trailing partial page out of the count.
  uint32_t pageCount() const { return static_cast<uint32_t>(bytes.size() / pageSize); }
  std::span<const uint8_t> page(uint32_t n) const {
    return std::span<const uint8_t>(bytes).subspan(size_t{n} * pageSize, pageSize);
  }
};

inline RawFile readRawFile(const std::filesystem::path& path) {
  RawFile f;
  std::ifstream in(path, std::ios::binary);
  f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A zero byte at offset 0x14 selects Jet3 with 2048-byte pages and any other value Jet4 with
  // 4096; at() throws std::out_of_range for a file shorter than 0x15 bytes.
  f.format = f.bytes.at(0x14) == 0 ? Format::Jet3 : Format::Jet4;
  f.pageSize = f.format == Format::Jet3 ? 2048 : 4096;
  return f;
}

}  // namespace jet::testing
