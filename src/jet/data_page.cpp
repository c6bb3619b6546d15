/*
 * Edits one page in place through a span over its bytes. Rows are packed down from the page end in
 * slot order, so row r ends where row r-1 starts, while 2-byte offset entries grow up from
 * dataRowTable. Each change shifts lower rows through resize to keep that packing, then rewrites
 * the header's free-space field. dataPageTakes runs the same fit test on a read-only page.
 */
#include "jet/data_page.h"

#include <algorithm>
#include <cstring>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {

DataPage::DataPage(std::span<uint8_t> page, const Layout& layout) : page_(page), layout_(layout) {}

void DataPage::initialize(uint32_t owner) {
  std::fill(page_.begin(), page_.end(), 0);
  page_[0] = page_type::kData;
  page_[1] = 0x01;
  writeU32(page_, layout_.dataTdefPage, owner);
  // With no rows, the free space is pageSize minus dataRowTable.
  updateFreeSpace();
}

uint32_t DataPage::owner() const { return readU32(page_, layout_.dataTdefPage); }

uint16_t DataPage::rowCount() const { return readU16(page_, layout_.dataRowCount); }
uint16_t DataPage::freeSpace() const { return readU16(page_, layout_.dataFreeSpace); }

size_t DataPage::offsetEntry(uint16_t row) const { return layout_.dataRowTable + 2u * row; }

uint16_t DataPage::rawOffset(uint16_t row) const { return readU16(page_, offsetEntry(row)); }

void DataPage::setRawOffset(uint16_t row, uint16_t value) { writeU16(page_, offsetEntry(row), value); }

bool DataPage::isDeleted(uint16_t row) const { return (rawOffset(row) & row_flag::kDeleted) != 0; }

bool DataPage::isOverflowPointer(uint16_t row) const {
  return !isDeleted(row) && (rawOffset(row) & row_flag::kOverflowPointer) != 0;
}

uint16_t DataPage::rowStart(uint16_t row) const { return rawOffset(row) & row_flag::kOffsetMask; }

uint16_t DataPage::rowEnd(uint16_t row) const {
  // This holds only while rows stay packed: a deleted row keeps a zero-length slot, so the row
  // after it still finds its end.
  return row == 0 ? static_cast<uint16_t>(layout_.pageSize) : rowStart(row - 1);
}

std::span<const uint8_t> DataPage::row(uint16_t row) const {
  uint16_t start = rowStart(row);
  uint16_t end = rowEnd(row);
  // A start above the end, or an end past the page, is reported as corruption instead of being
  // read.
  if (start > end || end > layout_.pageSize)
    throw Error(err::kDatabaseCorrupt, "A row offset on a data page is out of order.");
  return std::span<const uint8_t>(page_).subspan(start, end - start);
}

uint16_t DataPage::lowestRowStart() const {
  uint16_t n = rowCount();
  return n == 0 ? static_cast<uint16_t>(layout_.pageSize) : rowStart(n - 1);
}

void DataPage::updateFreeSpace() {
  size_t tableEnd = offsetEntry(rowCount());
  uint16_t low = lowestRowStart();
  writeU16(page_, layout_.dataFreeSpace, static_cast<uint16_t>(low > tableEnd ? low - tableEnd : 0));
}

bool dataPageTakes(const Layout& layout, std::span<const uint8_t> page, uint32_t owner, size_t size) {
  return page[0] == page_type::kData && readU32(page, layout.dataTdefPage) == owner &&
         DataPage::fits(readU16(page, layout.dataRowCount), readU16(page, layout.dataFreeSpace), size);
}

std::optional<uint16_t> DataPage::append(std::span<const uint8_t> bytes) {
  // Each field read once: a bulk insert appends rows by the million.
  const uint16_t n = rowCount();
  if (!fits(n, freeSpace(), bytes.size())) return std::nullopt;
  const uint16_t low = n == 0 ? static_cast<uint16_t>(layout_.pageSize) : rowStart(n - 1);
  // fits() ensures size+2 <= free space, so start stays two bytes above the table end, which
  // leaves room for the new entry. For example, a 4096-byte page with no rows and 100 bytes gives
  // start 3996.
  const auto start = static_cast<uint16_t>(low - bytes.size());
  std::memcpy(page_.data() + start, bytes.data(), bytes.size());
  writeU16(page_, layout_.dataRowCount, static_cast<uint16_t>(n + 1));
  setRawOffset(n, start);
  // As updateFreeSpace() has it, with the new row and offset entry.
  const size_t tableEnd = offsetEntry(static_cast<uint16_t>(n + 1));
  writeU16(page_, layout_.dataFreeSpace, static_cast<uint16_t>(start > tableEnd ? start - tableEnd : 0));
  return n;
}

// Moves the rows stored below `row` so that `row` spans `size` bytes ending
// where it ends now. REQUIRES: the free space allows the growth.
void DataPage::resize(uint16_t row, size_t size) {
  uint16_t start = rowStart(row);
  // The row keeps its end. With end 4000, start 3900 and new size 150, newStart is 3850, a shift
  // of -50.
  uint16_t newStart = static_cast<uint16_t>(rowEnd(row) - size);
  if (newStart == start) return;
  uint16_t low = lowestRowStart();
  // Rows below occupy [low, start) and move by that shift; memmove handles the overlap.
  std::memmove(page_.data() + low + newStart - start, page_.data() + low, start - low);
  uint16_t n = rowCount();
  // The loop starts at `row` itself, so its offset becomes newStart, and the flag bits of every
  // shifted slot are kept.
  for (uint16_t r = row; r < n; ++r) {
    uint16_t raw = rawOffset(r);
    uint16_t flags = raw & static_cast<uint16_t>(~row_flag::kOffsetMask);
    uint16_t moved = static_cast<uint16_t>((raw & row_flag::kOffsetMask) + newStart - start);
    setRawOffset(r, static_cast<uint16_t>(flags | moved));
  }
  updateFreeSpace();
}

bool DataPage::replace(uint16_t r, std::span<const uint8_t> bytes) {
  size_t old = row(r).size();
  // Only growth needs room, and the offset table does not grow, so shrinking always succeeds.
  if (bytes.size() > old && bytes.size() - old > freeSpace()) return false;
  resize(r, bytes.size());
  std::memcpy(page_.data() + rowStart(r), bytes.data(), bytes.size());
  // The offset is written without flag bits, so a deleted or pointer slot becomes a plain row.
  setRawOffset(r, rowStart(r));
  return true;
}

void DataPage::remove(uint16_t r) {
  resize(r, 0);
  // Access flags a deleted row with both high bits; readers expect it so.
  setRawOffset(r, static_cast<uint16_t>(rowStart(r) | row_flag::kDeleted | row_flag::kOverflowPointer));
}

void DataPage::pointTo(uint16_t r, RowPointer target) {
  uint8_t pointer[4];
  writeU32(pointer, 0, target.encode());
  // By the precondition the row holds at least 4 bytes, so this shrinks or keeps it. The flag
  // comes after, because replace clears flags.
  replace(r, pointer);
  setRawOffset(r, static_cast<uint16_t>(rowStart(r) | row_flag::kOverflowPointer));
}

void DataPage::markMovedCopy(uint16_t r) {
  // Unlike remove, this keeps the bytes for the pointer to reach, and isOverflowPointer is false
  // for this slot.
  setRawOffset(r, static_cast<uint16_t>(rowStart(r) | row_flag::kDeleted));
}

}  // namespace jet
