#include "jet/database_header.h"

#include <array>
#include <cstring>

#include "jet/bytes.h"

namespace jet {

namespace {

constexpr uint8_t kMagic[4] = {0x00, 0x01, 0x00, 0x00};
constexpr char kEngineName[] = "Standard Jet DB";
constexpr size_t kEngineNameLength = sizeof(kEngineName) - 1;

[[noreturn]] void notJet(const std::string& why) {
  throw Error(err::kUnrecognizedFormat, "Unrecognized database format: " + why);
}

}  // namespace

Format detectFormat(std::span<const uint8_t> firstBytes) {
  // Checks against the Jet3 page size, the smaller of the two, because the version is not known
  // yet; decodeDatabaseHeader checks the full page size once it is.
  if (firstBytes.size() < kJet3Layout.pageSize)
    notJet("the file is shorter than one page");
  if (std::memcmp(firstBytes.data(), kMagic, sizeof kMagic) != 0)
    notJet("no database header at the start of the file");
  if (std::memcmp(firstBytes.data() + kJet3Layout.headerEngineName, kEngineName,
                  kEngineNameLength) != 0)
    notJet("the header does not name the Jet engine");
  switch (firstBytes[kJet3Layout.headerVersion]) {
    case 0: return Format::Jet3;
    case 1: return Format::Jet4;
    default:
      notJet("file format version " + std::to_string(firstBytes[kJet3Layout.headerVersion]) +
             " is neither Jet3 nor Jet4");
  }
}

DatabaseHeader decodeDatabaseHeader(std::span<const uint8_t> page) {
  DatabaseHeader header;
  header.format = detectFormat(page);
  const Layout& layout = layoutFor(header.format);
  // A Jet4 page of 3000 bytes passes detectFormat's 2048-byte check but stops here, before the
  // copy below would read 4096 bytes.
  if (page.size() < layout.pageSize) notJet("the header page is truncated");
  std::vector<uint8_t> plain(page.begin(), page.begin() + layout.pageSize);
  toggleHeaderObfuscation(header.format, plain);
  header.codePage = readU16(plain, layout.headerCodePage);
  header.sortOrder = layout.jet4() ? readU32(plain, layout.headerSortOrder)
                                   : readU16(plain, layout.headerSortOrder);
  header.databaseKey = readU32(plain, layout.headerDatabaseKey);
  return header;
}

void rc4Apply(uint32_t key, std::span<uint8_t> data) {
  uint8_t keyBytes[4];
  // Splits the key low byte first: 0x11223344 gives 44 33 22 11. The key schedule below cycles
  // through these four bytes.
  for (int i = 0; i < 4; ++i) keyBytes[i] = static_cast<uint8_t>(key >> (8 * i));
  std::array<uint8_t, 256> state;
  for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + state[i] + keyBytes[i % 4]);
    std::swap(state[i], state[j]);
  }
  uint8_t x = 0, y = 0;
  for (uint8_t& byte : data) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + state[x]);
    std::swap(state[x], state[y]);
    byte ^= state[static_cast<uint8_t>(state[x] + state[y])];
  }
}

void toggleHeaderObfuscation(Format format, std::span<uint8_t> page) {
  const Layout& layout = layoutFor(format);
  rc4Apply(kHeaderRc4Key, page.subspan(layout.headerObfuscatedStart, layout.headerObfuscatedLength));
}

}  // namespace jet
