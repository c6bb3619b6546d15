/*
 * Decodes a stored usage map row into an ascending list of page numbers, lets callers edit that
 * list, and encodes it back as an inline map. It also checks the global map on page 1 for signs
 * that the file was cut short. decode picks the map type from the first byte. An inline row
 * carries its bitmap directly. A reference row lists bitmap pages, which are read through the
 * PageStore. Both kinds go through addBits, which turns each set bit into a page number.
 * pageInUseBeyondEnd only reads, and it answers nullopt instead of raising when page 1 cannot be
 * read.
 */
#include "jet/usage_map.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/row_slot.h"

namespace jet {

namespace {

constexpr uint8_t kInlineMap = 0;
constexpr uint8_t kReferenceMap = 1;

// Bits are read lsb first, and bytes in order, so each bitmap yields its pages in ascending order.
// For example, with firstPage 16, bit 3 of byte 1 stands for page 16 + 8 + 3 = 27.
void addBits(ByteSpan bitmap, uint64_t firstPage, uint32_t pageCount, std::vector<uint32_t>& out,
             size_t* pagesOutside) {
  for (size_t byte = 0; byte < bitmap.size(); ++byte) {
    // Skipping a zero byte saves eight bit tests over empty stretches of the map.
    if (bitmap[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(bitmap[byte] & (1u << bit))) continue;
      // The sum is 64-bit, so a large firstPage plus an offset cannot wrap below pageCount before
      // the comparison.
      uint64_t page = firstPage + byte * 8 + bit;
      if (page < pageCount) {
        out.push_back(static_cast<uint32_t>(page));
      } else if (pagesOutside) {
        ++*pagesOutside;
      } else {
        // Writers take a page out of its maps before the file lets it go,
        // so a page listed past the end was cut off with what it held.
        throwCorrupt("a usage map lists page " + std::to_string(page) + ", beyond the end of the file (" +
                     std::to_string(pageCount) + " pages): the file was cut short");
      }
    }
  }
}

}  // namespace

UsageMap UsageMap::decode(std::span<const uint8_t> row, PageStore& store, size_t* pagesOutside) {
  UsageMap map;
  const Layout& layout = layoutFor(store.format());
  switch (readU8(row, 0)) {
    case kInlineMap: {
      uint32_t first = readU32(row, 1);
      // The clamp turns a row shorter than the inline header into an empty bitmap, instead of a
      // subspan past the row's end.
      addBits(row.subspan(std::min<size_t>(row.size(), layout.inlineMapHeader)), first,
              store.pageCount(), map.pages_, pagesOutside);
      break;
    }
    case kReferenceMap: {
      // Each bitmap page covers its bytes after the header times eight pages. For example, a
      // 4096-byte page with a 4-byte header covers 4092 * 8 = 32736 pages.
      const uint64_t pagesPerMapPage = uint64_t{store.pageSize() - layout.usageMapPageHeader} * 8;
      // Trailing bytes too few for a whole 4-byte entry are ignored. For example, a 10-byte row
      // has two entries.
      size_t entries = (row.size() - 1) / 4;
      for (size_t n = 0; n < entries; ++n) {
        uint32_t mapPage = readU32(row, 1 + 4 * n);
        if (mapPage == 0) continue;
        // When salvaging, a bitmap page past the end counts as one missing page, whatever its bits
        // held.
        if (pagesOutside && mapPage >= store.pageCount()) {
          ++*pagesOutside;
          continue;
        }
        ByteSpan page = store.read(mapPage);
        if (page[0] != page_type::kUsageMap)
          throwCorrupt("usage map entry points at page " + std::to_string(mapPage) +
                       ", which is not a usage map page");
        // The entry's position n, not its page number, decides the first page it covers, so zero
        // entries still keep later entries in place.
        addBits(page.subspan(layout.usageMapPageHeader), n * pagesPerMapPage, store.pageCount(),
                map.pages_, pagesOutside);
      }
      break;
    }
    default:
      throwCorrupt("unknown usage map type " + std::to_string(row[0]));
  }
  return map;
}

bool UsageMap::contains(uint32_t page) const {
  // This relies on pages_ staying ascending. decode, add and remove keep it so.
  return std::binary_search(pages_.begin(), pages_.end(), page);
}

void UsageMap::add(uint32_t page) {
  // lower_bound gives the insertion point that keeps the order. An already present page is not
  // inserted again, so adding the same page twice changes nothing.
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page);
  if (it == pages_.end() || *it != page) pages_.insert(it, page);
}

void UsageMap::remove(uint32_t page) {
  auto it = std::lower_bound(pages_.begin(), pages_.end(), page);
  // Removing a page that is not in the map changes nothing.
  if (it != pages_.end() && *it == page) pages_.erase(it);
}

std::optional<std::vector<uint8_t>> UsageMap::encodeInline(size_t rowSize) const {
  // The five header bytes are the type byte and the 4-byte first page.
  constexpr size_t kHeader = 5;
  if (rowSize <= kHeader) return std::nullopt;
  const size_t bits = (rowSize - kHeader) * 8;
  // first is rounded down to a multiple of 8, so each page's bit lands at a whole-byte offset. For
  // example, with pages {19, 30} and rowSize 9, there are 32 bits and first is 16. Page 19 is bit
  // 3 of byte 5, and page 30 is bit 6 of byte 6. An empty map encodes first 0 and an all-zero
  // bitmap.
  const uint32_t first = pages_.empty() ? 0 : pages_.front() - pages_.front() % 8;
  // Since pages_ is ascending, only the highest page needs checking against the last bit.
  if (!pages_.empty() && pages_.back() - first >= bits) return std::nullopt;
  std::vector<uint8_t> row(rowSize, 0);
  row[0] = kInlineMap;
  writeU32(row, 1, first);
  // OR is used because several pages share a byte.
  for (uint32_t page : pages_) row[kHeader + (page - first) / 8] |= static_cast<uint8_t>(1u << ((page - first) % 8));
  return row;
}

// This scans only the bits of pages at or past the end. inUse is shared across every bitmap
// scanned, so an in-use bit on one reference page followed by a free bit on a later page still
// counts. For example, with end 100 and bits 100 set, 101 clear and 102 set, the answer is 101.
std::optional<uint32_t> pageInUseBeyondEnd(PageStore& store) {
  constexpr uint32_t kGlobalMapPage = 1;
  const uint32_t end = store.pageCount();
  // A file of at most one page has no page 1 to read.
  if (end <= kGlobalMapPage) return std::nullopt;
  const Layout& layout = layoutFor(store.format());
  std::optional<uint32_t> inUse;
  // True once a page marked free follows the first one past the end that
  // is marked in use.
  auto cutOff = [&](ByteSpan bitmap, uint64_t firstPage) {
    for (size_t byte = 0; byte < bitmap.size(); ++byte) {
      for (int bit = 0; bit < 8; ++bit) {
        const uint64_t page = firstPage + byte * 8 + bit;
        if (page < end) continue;
        const bool free = (bitmap[byte] & (1u << bit)) != 0;
        // Only the first in-use page past the end is kept. Later in-use pages do not replace it.
        if (!free && !inUse) inUse = static_cast<uint32_t>(page);
        if (free && inUse) return true;
      }
    }
    return false;
  };
  try {
    ByteSpan holder = store.read(kGlobalMapPage);
    if (holder[0] != page_type::kData) return std::nullopt;
    const RowSlot slot = readRowSlot(layout, holder, 0);
    if (slot.deleted) return std::nullopt;
    const std::vector<uint8_t> row(slot.bytes.begin(), slot.bytes.end());
    if (readU8(row, 0) == kInlineMap) {
      // A row that ends at or before the inline header holds no bitmap, so it answers nullopt.
      if (row.size() > layout.inlineMapHeader && cutOff(ByteSpan(row).subspan(layout.inlineMapHeader), readU32(row, 1)))
        return inUse;
    } else if (row[0] == kReferenceMap) {
      const uint64_t pagesPerMapPage = uint64_t{store.pageSize() - layout.usageMapPageHeader} * 8;
      for (size_t n = 0; n < (row.size() - 1) / 4; ++n) {
        const uint32_t mapPage = readU32(row, 1 + 4 * n);
        // Slots whose whole range lies inside the file are skipped. For example, with 32736 pages
        // per slot and end 40000, slot 0 ends at 32735 and is skipped, but slot 1 is checked.
        if (mapPage == 0 || (n + 1) * pagesPerMapPage <= end) continue;
        // A bitmap page that itself lies past the end is returned as the cut-off page.
        if (mapPage >= end) return mapPage;
        ByteSpan page = store.read(mapPage);
        if (page[0] != page_type::kUsageMap) return std::nullopt;
        if (cutOff(page.subspan(layout.usageMapPageHeader), n * pagesPerMapPage)) return inUse;
      }
    }
  } catch (const Error&) {
    // A page 1 that holds no readable map tells nothing about the length.
  }
  return std::nullopt;
}

}  // namespace jet
