// Usage maps: which pages a table owns (or which of its pages have free
// space), and the database's global map.
//
// A map is stored in a row that a TDEF points at. Its first byte is the type:
//   0 inline:    first page (4 bytes), then a bitmap, bit i (lsb first) of
//                byte j standing for page first + 8*j + i.
//   1 reference: 4-byte page numbers of usage map pages (type 0x05). Each
//                holds a bitmap after a 4-byte header; the n-th listed page
//                covers pages n*bits .. (n+1)*bits-1, bits = (pageSize-4)*8.
//                A zero page number covers nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/page_store.h"

namespace jet {

class UsageMap {
 public:
  UsageMap() = default;

  // Decodes a map row. Reference maps read their bitmap pages from `store`.
  // Raises 3049 for an unknown type, a reference to a page that is not a
  // usage map page or lies outside the file, and a page in the map that
  // lies beyond the end of the file (the file was cut short). Given
  // `pagesOutside`, pages beyond the end are left out and counted there
  // instead (a bitmap page beyond the end counts once), for salvaging what
  // the file still holds.
  static UsageMap decode(std::span<const uint8_t> row, PageStore& store, size_t* pagesOutside = nullptr);

  // Pages in the map, ascending.
  const std::vector<uint32_t>& pages() const { return pages_; }
  bool contains(uint32_t page) const;
  void add(uint32_t page);
  void remove(uint32_t page);

  // Encodes as an inline map in a row of `rowSize` bytes (the size of the row
  // being replaced: 1 + 4 + bitmap bytes), starting at the lowest page that
  // lets every page fit. nullopt when the pages span more than the bitmap
  // can hold; the caller then needs a reference map.
  std::optional<std::vector<uint8_t>> encodeInline(size_t rowSize) const;

 private:
  std::vector<uint32_t> pages_;
};

// The global usage map (page 1, row 0) of a file Access keeps marks free
// pages, those past the end of the file included, so a page past the end
// that it marks in use, followed by one it marks free, was cut off the
// file. Returns that page, or nullopt (also for a map that marks nothing
// free past the end, as files our engine created do, and for a page 1
// that holds no readable map).
std::optional<uint32_t> pageInUseBeyondEnd(PageStore& store);

}  // namespace jet
