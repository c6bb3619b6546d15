// Encoding a row of values into the bytes a data page stores.
//
// Layout (Jet4 field sizes 2 bytes, Jet3 1 byte): column count, fixed data
// (each fixed column at its offset), the non-null variable values in
// variable-slot order, [Jet3: jump table,] the end-of-data offset, the
// variable offset table in reverse slot order, the slot count, and the null
// mask (one bit per column number, 1 = not null; a Yes/No column keeps its
// value in that bit). A table without variable slots stores only the count,
// the fixed data and the mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "jet/format.h"
#include "jet/row_reader.h"
#include "jet/tdef.h"
#include "jet/value.h"

namespace jet {

// Stores a long value (memo / OLE data already in stored form) and returns
// the field as the row holds it: the 12-byte header, followed by the data
// when it is kept inline.
using LongValueStore =
    std::function<std::vector<uint8_t>(const ColumnInfo& column, std::span<const uint8_t> data)>;

// The stored bytes of one value for `column`: fixed columns give exactly
// their length, text its code-page or UCS-2 form, memo and OLE their data
// before long-value framing. Raises 3464 when the value's kind does not fit
// the column, 6 (overflow) when a number is out of range, 3163 when text or
// binary is longer than the column's size, 3421 when a character cannot be
// stored. REQUIRES: !value.isNull().
std::vector<uint8_t> encodeValue(Format format, const ColumnInfo& column, const Value& value);

// Encodes a whole row into `out`, replacing what it held (a caller encoding
// row after row passes the same buffer and allocates nothing). `row` holds
// one value per column of `table.columns` (table order). Raises what
// encodeValue raises; raises 3163 when the row would not fit on a page.
void encodeRow(const Layout& layout, const TableDefinition& table, const Row& row,
               const LongValueStore& storeLongValue, std::vector<uint8_t>& out);

// encodeRow for row after row of one table: the row's shape (column count,
// fixed size, which column fills each variable slot) is worked out once.
// REQUIRES: `layout` and `table` outlive the encoder, and the table's
// columns do not change while it is used.
class RowEncoder {
 public:
  RowEncoder(const Layout& layout, const TableDefinition& table);
  void encode(const Row& row, const LongValueStore& storeLongValue, std::vector<uint8_t>& out);
  // The row a stored row of another table becomes here, its columns' stored
  // bytes copied as they are: `places` (RowReader::places() of `row`) gives
  // where each of that table's columns lies. REQUIRES: that table's first
  // columns are this table's, laid out alike (same numbers, fixed offsets,
  // variable slots, types and lengths), none of them a memo or OLE column.
  // Raises 3163 when the row would not fit on a page.
  void encodeStored(std::span<const uint8_t> row, std::span<const RowReader::Place> places,
                    std::vector<uint8_t>& out);

 private:
  static constexpr size_t kNoColumn = SIZE_MAX;

  // Starts `out` as the column count and zeroed fixed data, with an empty
  // mask; then, the fixed data and mask filled and the variable values
  // appended (offsets_ set), adds the tail.
  void beginRow(std::vector<uint8_t>& out);
  void endRow(std::vector<uint8_t>& out);

  const Layout& layout_;
  const TableDefinition& table_;
  uint16_t columnCount_;
  uint16_t varSlots_;
  size_t fixedSize_ = 0;
  size_t maskSize_ = 0;
  std::vector<size_t> slotColumn_;  // the column filling each variable slot
  // What encode() reads of each column (table order) for every row, kept
  // together: read from the columns' definitions, some hundred bytes
  // apart, those loads were the encoder's hottest lines.
  struct Column {
    ColumnType type;
    bool fixed;
    uint8_t bit;        // the column's bit and byte in the null mask
    uint16_t maskByte;
    uint16_t fixedOffset;
    uint16_t length;
  };
  std::vector<Column> columns_;
  // Scratch kept between rows.
  std::vector<uint8_t> mask_;
  std::vector<size_t> offsets_;
  std::vector<uint8_t> value_;
};

// The largest row a data page holds: the page minus its header and one
// offset entry.
size_t maxRowSize(const Layout& layout);

}  // namespace jet
