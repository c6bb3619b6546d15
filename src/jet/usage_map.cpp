#include "jet/usage_map.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/format.h"

namespace jet {

namespace {

constexpr uint8_t kInlineMap = 0;
constexpr uint8_t kReferenceMap = 1;

void addBits(ByteSpan bitmap, uint64_t firstPage, uint32_t pageCount, std::vector<uint32_t>& out) {
  for (size_t byte = 0; byte < bitmap.size(); ++byte) {
    if (bitmap[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(bitmap[byte] & (1u << bit))) continue;
      uint64_t page = firstPage + byte * 8 + bit;
      // Bits for pages past the end of the file are stale: nothing lives there.
      if (page < pageCount) out.push_back(static_cast<uint32_t>(page));
    }
  }
}

}  // namespace

UsageMap UsageMap::decode(std::span<const uint8_t> row, PageStore& store) {
  UsageMap map;
  const Layout& layout = layoutFor(store.format());
  switch (readU8(row, 0)) {
    case kInlineMap: {
      uint32_t first = readU32(row, 1);
      addBits(row.subspan(std::min<size_t>(row.size(), layout.inlineMapHeader)), first,
              store.pageCount(), map.pages_);
      break;
    }
    case kReferenceMap: {
      const uint64_t pagesPerMapPage = uint64_t{store.pageSize() - layout.usageMapPageHeader} * 8;
      size_t entries = (row.size() - 1) / 4;
      for (size_t n = 0; n < entries; ++n) {
        uint32_t mapPage = readU32(row, 1 + 4 * n);
        if (mapPage == 0) continue;
        ByteSpan page = store.read(mapPage);
        if (page[0] != page_type::kUsageMap)
          throwCorrupt("usage map entry points at page " + std::to_string(mapPage) +
                       ", which is not a usage map page");
        addBits(page.subspan(layout.usageMapPageHeader), n * pagesPerMapPage, store.pageCount(),
                map.pages_);
      }
      break;
    }
    default:
      throwCorrupt("unknown usage map type " + std::to_string(row[0]));
  }
  return map;
}

bool UsageMap::contains(uint32_t page) const {
  return std::binary_search(pages_.begin(), pages_.end(), page);
}

void UsageMap::add(uint32_t page) {
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page);
  if (it == pages_.end() || *it != page) pages_.insert(it, page);
}

void UsageMap::remove(uint32_t page) {
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page);
  if (it != pages_.end() && *it == page) pages_.erase(it);
}

std::optional<std::vector<uint8_t>> UsageMap::encodeInline(size_t rowSize) const {
  constexpr size_t kHeader = 5;
  if (rowSize <= kHeader) return std::nullopt;
  const size_t bits = (rowSize - kHeader) * 8;
  const uint32_t first = pages_.empty() ? 0 : pages_.front() - pages_.front() % 8;
  if (!pages_.empty() && pages_.back() - first >= bits) return std::nullopt;
  std::vector<uint8_t> row(rowSize, 0);
  row[0] = kInlineMap;
  writeU32(row, 1, first);
  for (uint32_t page : pages_) row[kHeader + (page - first) / 8] |= static_cast<uint8_t>(1u << ((page - first) % 8));
  return row;
}

}  // namespace jet
