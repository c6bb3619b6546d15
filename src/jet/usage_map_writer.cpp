#include "jet/usage_map_writer.h"

#include <vector>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

constexpr uint8_t kInlineMap = 0;
constexpr uint8_t kReferenceMap = 1;

std::vector<uint8_t> copyPage(PageStore& store, uint32_t page) {
  auto span = store.read(page);
  return {span.begin(), span.end()};
}

uint64_t pagesPerMapPage(const Layout& layout) {
  return uint64_t{layout.pageSize - layout.usageMapPageHeader} * 8;
}

// Sets or clears the bits of `pages` (ascending) in a reference map row,
// allocating the bitmap pages that setting needs; each bitmap page is read
// and written once. The row is changed in memory only. Says whether a page
// was allocated.
bool setInReference(PageStore& store, const Layout& layout, std::span<uint8_t> row,
                    std::span<const uint32_t> pages, bool inMap) {
  const uint64_t perPage = pagesPerMapPage(layout);
  bool allocated = false;
  std::vector<uint8_t> image;
  for (size_t i = 0; i < pages.size();) {
    const size_t slot = pages[i] / perPage;
    if (1 + 4 * (slot + 1) > row.size())
      throwCorrupt("page " + std::to_string(pages[i]) + " lies beyond what a usage map can cover");
    size_t next = i;
    while (next < pages.size() && pages[next] / perPage == slot) ++next;
    uint32_t mapPage = readU32(row, 1 + 4 * slot);
    if (mapPage == 0) {
      if (!inMap) {
        i = next;
        continue;
      }
      mapPage = store.allocate();
      allocated = true;
      image.assign(layout.pageSize, 0);
      image[0] = page_type::kUsageMap;
      image[1] = 0x01;
    } else {
      image = copyPage(store, mapPage);
      if (image[0] != page_type::kUsageMap)
        throwCorrupt("usage map entry points at page " + std::to_string(mapPage) +
                     ", which is not a usage map page");
    }
    for (; i < next; ++i) {
      const uint64_t bit = pages[i] - slot * perPage;
      uint8_t& byte = image[layout.usageMapPageHeader + bit / 8];
      if (inMap) byte |= static_cast<uint8_t>(1u << (bit % 8));
      else byte &= static_cast<uint8_t>(~(1u << (bit % 8)));
    }
    store.write(mapPage, image);
    writeU32(row, 1 + 4 * slot, mapPage);
  }
  return allocated;
}

}  // namespace

void setPageInUsageMap(PageStore& store, const Layout& layout, uint32_t mapPointer, uint32_t page,
                       bool inMap) {
  setPagesInUsageMap(store, layout, mapPointer, std::span<const uint32_t>(&page, 1), inMap);
}

void setPagesInUsageMap(PageStore& store, const Layout& layout, uint32_t mapPointer,
                        std::span<const uint32_t> pages, bool inMap) {
  if (pages.empty()) return;
  RowPointer at = RowPointer::decode(mapPointer);
  if (at.page == 0 || at.page >= store.pageCount())
    throwCorrupt("a usage map pointer leads outside the file");
  std::vector<uint8_t> image = copyPage(store, at.page);
  DataPage holder(image, layout);
  if (image[0] != page_type::kData || at.row >= holder.rowCount() || holder.isDeleted(at.row))
    throwCorrupt("a usage map pointer leads to a missing row");
  auto stored = holder.row(at.row);
  std::vector<uint8_t> row(stored.begin(), stored.end());
  if (row.empty()) throwCorrupt("a usage map row is empty");

  bool allocated = false;
  if (row[0] == kReferenceMap) {
    allocated = setInReference(store, layout, row, pages, inMap);
  } else if (row[0] == kInlineMap) {
    UsageMap map = UsageMap::decode(row, store);
    for (uint32_t page : pages) {
      if (inMap) map.add(page);
      else map.remove(page);
    }
    if (auto encoded = map.encodeInline(row.size())) {
      row = std::move(*encoded);
    } else {
      std::vector<uint8_t> reference(row.size(), 0);
      reference[0] = kReferenceMap;
      allocated = setInReference(store, layout, reference, map.pages(), true);
      row = std::move(reference);
    }
  } else {
    throwCorrupt("unknown usage map type " + std::to_string(row[0]));
  }
  // Taking a bitmap page changes the global map, whose page may hold the
  // row: reread the holder then. Nothing else writes it meanwhile.
  if (allocated) image = copyPage(store, at.page);
  if (!DataPage(image, layout).replace(at.row, row))
    throwCorrupt("a usage map row cannot be rewritten in place");
  store.write(at.page, image);
}

namespace {

// Sets (free) or clears the global map's bits of `pages` (ascending); see
// the header. The map's pages are looked at where they lie, and each is
// copied and written once, only when one of its bits changes: most pages a
// growing file takes lie beyond what the map covers.
void markPagesInGlobalMap(PageStore& store, const Layout& layout, std::span<const uint32_t> pages, bool free) {
  constexpr uint32_t kGlobalMapPage = 1;
  if (pages.empty() || store.pageCount() <= kGlobalMapPage) return;
  // Changes the bits of `group` on `mapPage`, whose bitmap starts at byte
  // `at` with the bit of page `base` and holds `bytes` bytes.
  auto change = [&](uint32_t mapPage, size_t at, size_t bytes, uint64_t base, std::span<const uint32_t> group) {
    std::vector<uint8_t> image;
    for (uint32_t page : group) {
      if (page < base) continue;
      const uint64_t bit = page - base;
      if (bit / 8 >= bytes) break;
      const size_t byte = at + bit / 8;
      const auto mask = static_cast<uint8_t>(1u << (bit % 8));
      const uint8_t current = image.empty() ? store.read(mapPage)[byte] : image[byte];
      if (((current & mask) != 0) == free) continue;
      if (image.empty()) image = copyPage(store, mapPage);
      image[byte] = static_cast<uint8_t>(free ? image[byte] | mask : image[byte] & ~mask);
    }
    if (!image.empty()) store.write(mapPage, image);
  };
  // The map is row 0 of its page, which ends at the end of the page.
  const std::span<const uint8_t> holder = store.read(kGlobalMapPage);
  if (holder[0] != page_type::kData || readU16(holder, layout.dataRowCount) == 0) return;
  const uint16_t offset = readU16(holder, layout.dataRowTable);
  if ((offset & row_flag::kDeleted) != 0) return;
  const size_t rowStart = offset & row_flag::kOffsetMask;
  if (rowStart > holder.size()) throw Error(err::kDatabaseCorrupt, "A row offset on a data page is out of order.");
  // A copy: writing the map's pages may move the cached page 1.
  const std::vector<uint8_t> row(holder.begin() + static_cast<std::ptrdiff_t>(rowStart), holder.end());
  if (row.size() <= layout.inlineMapHeader) return;
  if (row[0] == kInlineMap) {
    change(kGlobalMapPage, rowStart + layout.inlineMapHeader, row.size() - layout.inlineMapHeader, readU32(row, 1),
           pages);
  } else if (row[0] == kReferenceMap) {
    const uint64_t perPage = pagesPerMapPage(layout);
    for (size_t i = 0; i < pages.size();) {
      const size_t slot = pages[i] / perPage;
      size_t next = i;
      while (next < pages.size() && pages[next] / perPage == slot) ++next;
      const uint32_t mapPage = 1 + 4 * (slot + 1) <= row.size() ? readU32(row, 1 + 4 * slot) : 0;
      if (mapPage != 0 && mapPage < store.pageCount() && store.read(mapPage)[0] == page_type::kUsageMap) {
        change(mapPage, layout.usageMapPageHeader, store.pageSize() - layout.usageMapPageHeader, slot * perPage,
               pages.subspan(i, next - i));
      }
      i = next;
    }
  }
}

}  // namespace

void markPageTakenInGlobalMap(PageStore& store, const Layout& layout, uint32_t page) {
  markPagesInGlobalMap(store, layout, std::span<const uint32_t>(&page, 1), false);
}

void markPageFreeInGlobalMap(PageStore& store, const Layout& layout, uint32_t page) {
  markPagesInGlobalMap(store, layout, std::span<const uint32_t>(&page, 1), true);
}

void markPagesFreeInGlobalMap(PageStore& store, const Layout& layout, std::span<const uint32_t> pages) {
  markPagesInGlobalMap(store, layout, pages, true);
}

}  // namespace jet
