// Editing one data page (type 0x01) or long-value page in memory.
//
// Rows sit at the end of the page, the first row highest; each has a 2-byte
// entry in the row offset table after the header. Readers take a row's end
// from the offset of the row before it, so this class keeps the rows packed
// in slot order: a row that shrinks, grows or is deleted shifts the rows
// stored below it, and a deleted row keeps its slot with zero length and
// both flag bits set, as Access leaves it. The header's free-space field
// always equals the gap between the offset table and the lowest row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "jet/format.h"

namespace jet {

class DataPage {
 public:
  // Rows per page: a row pointer has one byte for the row number.
  static constexpr uint16_t kMaxRows = 255;

  // REQUIRES: page.size() == layout.pageSize; the span outlives this object.
  DataPage(std::span<uint8_t> page, const Layout& layout);

  // Makes the page an empty data page owned by `owner` (a TDEF page or
  // kLongValuePageOwner).
  void initialize(uint32_t owner);

  uint32_t owner() const;
  uint16_t rowCount() const;
  uint16_t freeSpace() const;
  uint16_t rawOffset(uint16_t row) const;  // offset entry with its flag bits
  bool isDeleted(uint16_t row) const;
  // A live row holding only a pointer to its moved copy.
  bool isOverflowPointer(uint16_t row) const;
  // The row's bytes (empty for a deleted row). REQUIRES: row < rowCount().
  std::span<const uint8_t> row(uint16_t row) const;

  // Whether a new row of `size` bytes fits (its bytes plus an offset entry).
  bool fits(size_t size) const { return fits(rowCount(), freeSpace(), size); }
  static bool fits(uint16_t rowCount, uint16_t freeSpace, size_t size) {
    return rowCount < kMaxRows && size + 2 <= freeSpace;
  }
  // Appends a row; nullopt when it does not fit or the page has kMaxRows.
  std::optional<uint16_t> append(std::span<const uint8_t> bytes);
  // Replaces a row's bytes (clearing its flags); false when the page lacks
  // the room, in which case nothing changed.
  bool replace(uint16_t row, std::span<const uint8_t> bytes);
  // Frees the row's bytes and flags the slot deleted.
  void remove(uint16_t row);
  // Turns the row into a pointer to its moved copy on another page.
  // REQUIRES: the row currently holds at least 4 bytes.
  void pointTo(uint16_t row, RowPointer target);
  // Flags a row that is the moved copy of another page's row, so that a
  // scan skips it and readers reach it only through the pointer.
  void markMovedCopy(uint16_t row);

 private:
  size_t offsetEntry(uint16_t row) const;
  uint16_t rowStart(uint16_t row) const;
  uint16_t rowEnd(uint16_t row) const;
  uint16_t lowestRowStart() const;
  void setRawOffset(uint16_t row, uint16_t value);
  void resize(uint16_t row, size_t size);
  void updateFreeSpace();

  std::span<uint8_t> page_;
  const Layout& layout_;
};

// Whether `page` is a data page of `owner` that takes a new row of `size`
// bytes, read without copying the page.
bool dataPageTakes(const Layout& layout, std::span<const uint8_t> page, uint32_t owner, size_t size);

}  // namespace jet
