// Decoding a stored row into values, one per column in table order.
//
// Row layout (Jet3 sizes 1 byte, Jet4 2 bytes, for the counts and offsets):
//   column count | fixed columns | variable columns | [Jet3: see below]
//   eod | variable offsets, last first | variable count | null mask
// The null mask has a bit per column number, lsb first: 1 = has a value;
// for Yes/No columns the bit is the value itself. A column numbered past
// the row's column count, or a variable column past its variable count, was
// added after the row was written and reads as Null.
// Jet3 offsets are single bytes; a jump table between the offsets and the
// variable count lists, for each 256-byte boundary, the first variable
// column at or past it. It has (row length - 1) / 256 entries, the last of
// which is a dummy when the offsets end before that boundary.
#pragma once

#include <optional>
#include <span>

#include "jet/page_store.h"
#include "jet/tdef.h"
#include "jet/value.h"

namespace jet {

class RowReader {
 public:
  // `store` serves long values; both must outlive the reader.
  RowReader(PageStore& store, const TableDefinition& table);

  // Decodes a live row (not deleted, not an overflow pointer) into `out`,
  // resized to the column count. Raises 3049 when an offset or length in the
  // row is impossible.
  void decode(std::span<const uint8_t> row, Row& out) const;
  // Decodes only the columns `wanted` marks (a flag per column, in table
  // order) into `out`, which holds a value per column already, and leaves
  // the others as they are. The bounds of every column are checked all the
  // same, so that a row fails alike whichever of its columns are read.
  void decode(std::span<const uint8_t> row, Row& out, std::span<const bool> wanted) const;

 private:
  struct Frame;
  Frame frameOf(std::span<const uint8_t> row) const;
  std::optional<std::span<const uint8_t>> columnBytes(const Frame& f, const ColumnInfo& column) const;
  Value valueOf(const Frame& f, const ColumnInfo& column) const;
  Value decodeColumn(const ColumnInfo& column, std::span<const uint8_t> data) const;

  PageStore& store_;
  const TableDefinition& table_;
  const Layout& layout_;
};

// A fixed-size value of the column's type from its stored bytes; for types
// without a fixed size, the bytes as Binary. A Numeric takes its precision and
// scale from the column, since the stored bytes carry neither. Raises 3049
// when `data` is too short for the type.
Value decodeFixedValue(const ColumnInfo& column, std::span<const uint8_t> data);

}  // namespace jet
