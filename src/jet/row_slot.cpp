/*
 * Finds a row's bytes on a data page from its 2-byte entry in the offset table. pageRowCount
 * bounds the table, readRowSlot takes the previous row's start as a row's end, and readLiveRow
 * adds the page type and owner checks. Each raises a corruption error rather than return bounds
 * outside the page.
 */
#include "jet/row_slot.h"

#include "jet/bytes.h"

namespace jet {

uint16_t pageRowCount(const Layout& layout, std::span<const uint8_t> page) {
  uint16_t count = readU16(page, layout.dataRowCount);
  // A claimed count whose 2-byte entries would run past the page is rejected before any entry is
  // read.
  if (layout.dataRowTable + size_t{count} * 2 > page.size())
    throwCorrupt("data page claims " + std::to_string(count) + " rows, more than it can hold");
  return count;
}

RowSlot readRowSlot(const Layout& layout, std::span<const uint8_t> page, uint16_t row) {
  const uint16_t count = pageRowCount(layout, page);
  if (row >= count)
    throwCorrupt("row " + std::to_string(row) + " is past the " + std::to_string(count) +
                 " rows of its page");
  const uint16_t raw = readU16(page, layout.dataRowTable + 2 * size_t{row});
  RowSlot slot;
  slot.deleted = (raw & row_flag::kDeleted) != 0;
  slot.overflowPointer = (raw & row_flag::kOverflowPointer) != 0;
  const size_t start = raw & row_flag::kOffsetMask;
  // Row 3 ends where row 2 starts, its entry's flag bits masked off.
  const size_t end = row == 0 ? page.size()
                              : readU16(page, layout.dataRowTable + 2 * size_t{row} - 2) & row_flag::kOffsetMask;
  if (start < layout.dataRowTable + size_t{count} * 2 || start > end || end > page.size()) {
    // A deleted row's offset may be stale; it is never read.
    if (slot.deleted) return slot;
    throwCorrupt("row " + std::to_string(row) + " has impossible bounds " + std::to_string(start) +
                 ".." + std::to_string(end));
  }
  slot.bytes = page.subspan(start, end - start);
  return slot;
}

std::span<const uint8_t> readLiveRow(const Layout& layout, std::span<const uint8_t> page,
                                     uint32_t owner, RowPointer pointer, bool movedCopy) {
  if (page[0] != page_type::kData || readU32(page, layout.dataTdefPage) != owner)
    throwCorrupt("row pointer to page " + std::to_string(pointer.page) +
                 ", which is not a data page of the expected owner");
  RowSlot slot = readRowSlot(layout, page, pointer.row);
  // A moved copy carries the deleted flag, so it passes only when its bounds held and gave bytes.
  if ((slot.deleted && !(movedCopy && !slot.bytes.empty())) || slot.overflowPointer)
    throwCorrupt("row pointer to deleted or forwarding row " + std::to_string(pointer.row) + " of page " +
                 std::to_string(pointer.page));
  return slot.bytes;
}

}  // namespace jet
