// Locating a row on a data or long-value page.
//
// The offset table after the page header holds one 2-byte entry per row: the
// row's start in the low 13 bits, flag bits above (row_flag). Rows fill the
// page from its end: row 0 ends at the page end, row n at row n-1's start.
#pragma once

#include <cstdint>
#include <span>

#include "jet/format.h"

namespace jet {

struct RowSlot {
  std::span<const uint8_t> bytes;  // may be empty for a deleted row
  bool deleted = false;
  bool overflowPointer = false;    // bytes hold a 4-byte row pointer
};

// Number of rows in the page's offset table. Raises 3049 when the table
// would run past the page.
uint16_t pageRowCount(const Layout& layout, std::span<const uint8_t> page);

// The row's bytes and flags. Raises 3049 when the row number is past the
// offset table or the live row's bounds fall outside the page.
RowSlot readRowSlot(const Layout& layout, std::span<const uint8_t> page, uint16_t row);

// The bytes of row `pointer` of a page that must belong to `owner` (a TDEF
// page, or the "LVAL" word for long-value pages). `movedCopy`: the pointer
// comes from an overflow pointer, whose target row carries the deleted flag
// so that scans skip it. Raises 3049 when the page is of another kind or
// owner, or the row is deleted, itself a pointer, or out of bounds.
std::span<const uint8_t> readLiveRow(const Layout& layout, std::span<const uint8_t> page,
                                     uint32_t owner, RowPointer pointer, bool movedCopy);

}  // namespace jet
