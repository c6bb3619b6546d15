// Storing memo and OLE values: inline in the row, in one row of a long-value
// (LVAL) page, or in a chain of LVAL rows each led by a pointer to the next.
//
// The field a row holds is a 12-byte header: a 32-bit word with the storage
// kind in its top two bits and the length in the low 30, a row pointer to
// the first LVAL row (zero when inline), and a zero write stamp; inline data
// follows the header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format.h"
#include "jet/page_store.h"

namespace jet {

class LongValueWriter {
 public:
  // Values up to this many bytes stay inline in the row.
  static constexpr size_t kInlineLimit = 64;

  LongValueWriter(PageStore& store, const Layout& layout);

  // Writes `data` and returns the field for the row. A chain is written
  // from its last row to its first, so every pointer written leads to a row
  // already in place. `newPages` receives every LVAL page allocated.
  std::vector<uint8_t> store(std::span<const uint8_t> data, std::vector<uint32_t>& newPages);

  // Frees the LVAL rows a field refers to (nothing for inline values).
  // Raises 3049 when a pointer leads outside the file or to a missing row.
  void release(std::span<const uint8_t> field);

 private:
  // Places one LVAL row; returns its pointer.
  RowPointer place(std::span<const uint8_t> row, std::vector<uint32_t>& newPages);

  PageStore& store_;
  const Layout& layout_;
  uint32_t currentPage_ = 0;  // LVAL page last written in this session, 0 = none
};

}  // namespace jet
