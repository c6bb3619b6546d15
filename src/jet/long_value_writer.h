// Storing and freeing the values of one memo or OLE column: inline in the
// row, in one row of a long-value (LVAL) page, or in a chain of LVAL rows
// each led by a pointer to the next.
//
// The field a row holds is a 12-byte header: a 32-bit word with the storage
// kind in its top two bits and the length in the low 30, a row pointer to
// the first LVAL row (zero when inline), and a zero write stamp; inline data
// follows the header.
//
// Each memo or OLE column has a pair of usage maps of its own (Jet3 and Jet4
// alike): the LVAL pages holding its values, and those of them with room for
// more. The writer takes space from the pages of the second map before it
// allocates a page, records every page it allocates in both, drops a page
// from the second once it is full, and gives a page whose rows are all
// deleted back to the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/format.h"
#include "jet/page_store.h"
#include "jet/tdef_writer.h"

namespace jet {

class LongValueWriter {
 public:
  // Values up to this many bytes stay inline in the row.
  static constexpr size_t kInlineLimit = 64;

  // `maps`: the column's usage maps; a zero pointer stands for a map the
  // table does not have (its pages then go unrecorded there).
  LongValueWriter(PageStore& store, const Layout& layout, const LongValueColumnMaps& maps);

  // Writes `data` and returns the field for the row. A chain is written
  // from its last row to its first, so every pointer written leads to a row
  // already in place.
  std::vector<uint8_t> store(std::span<const uint8_t> data);

  // Deletes the LVAL rows a field refers to (nothing for inline values).
  // Pages left with room enter the column's free-space map; a page left
  // without live rows leaves both maps and is added to `emptied` for the
  // caller to release once nothing else can fail. Raises 3049 when a
  // pointer leads outside the file or to a missing row, or a chain loops.
  void release(std::span<const uint8_t> field, std::vector<uint32_t>& emptied);

 private:
  // Places one LVAL row; returns its pointer.
  RowPointer place(std::span<const uint8_t> row);
  // Puts the row on the page image when it fits, reusing a deleted slot.
  std::optional<uint16_t> placeOnPage(std::vector<uint8_t>& image, std::span<const uint8_t> row) const;
  // Whether the page still takes the smallest row a value can need.
  bool hasRoom(std::span<uint8_t> image) const;
  void setInMap(uint32_t mapPointer, uint32_t page, bool inMap);

  PageStore& store_;
  const Layout& layout_;
  LongValueColumnMaps maps_;
  uint32_t currentPage_ = 0;  // LVAL page last written by this writer, 0 = none
};

}  // namespace jet
