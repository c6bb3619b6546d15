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

#include <span>
#include <utility>
#include <vector>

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
  // the others as they are. With Others::Check the bounds of the others are
  // checked all the same, so that a row fails alike whichever of its
  // columns are read; Others::Checked decodes more columns of the row this
  // reader last decoded with Others::Check or Others::Validate, from where
  // that call found them. Others::Validate checks the others as decoding
  // them would, without building their values: it raises what the full
  // decode raises, for the same first column (bounds, and a memo or OLE
  // value's pages, read in full; text never fails to decode), so a check of
  // the rows need build values only for the columns it reads.
  enum class Others { Check, Checked, Validate };
  void decode(std::span<const uint8_t> row, Row& out, std::span<const bool> wanted, Others others) const;
  // Raises what decode() with Others::Check and no column wanted raises,
  // decoding nothing and keeping no places: for a reader that only carries
  // the row's bytes on.
  void checkBounds(std::span<const uint8_t> row) const;

  // Where a column's value lies in a row: `size` bytes from `start` when
  // the state is Bytes; a Yes/No column's value is its state.
  struct Place {
    uint32_t start = 0;
    uint32_t size = 0;
    enum State : uint8_t { Null, Yes, No, Bytes } state = Null;
  };
  // Where each column (in table order) lies in the row this reader last
  // decoded with Others::Check or Others::Validate; valid until the next
  // such call.
  std::span<const Place> places() const { return places_; }

 private:
  struct Frame;
  Frame frameOf(std::span<const uint8_t> row) const;
  // Where variable column slot `i` starts (slot varCount: where the last ends).
  size_t varOffset(std::span<const uint8_t> row, const Frame& f, size_t i) const;
  Value valueAt(std::span<const uint8_t> row, const ColumnInfo& column, const Place& place) const;
  // Every column, or with kChoosing those `wanted` marks, keeping where
  // each column lies.
  // kValidating (with kChoosing) checks the columns left out as decoding
  // them would.
  template <bool kChoosing, bool kValidating>
  void decodeColumns(std::span<const uint8_t> row, Row& out, const bool* wanted) const;
  Value decodeColumn(const ColumnInfo& column, std::span<const uint8_t> data) const;

  PageStore& store_;
  const TableDefinition& table_;
  const Layout& layout_;
  mutable std::vector<Place> places_;
  // What checkBounds() needs of the columns, worked out again whenever the
  // column list has moved or changed length (columns are only ever added).
  struct Bounds {
    const ColumnInfo* columns = nullptr;
    size_t count = 0;
    size_t fixedEnd = 0;  // where the fixed column ending last ends
    std::vector<std::pair<uint16_t, uint16_t>> variable;  // number, slot
  };
  mutable Bounds bounds_;
};

// A fixed-size value of the column's type from its stored bytes; for types
// without a fixed size, the bytes as Binary. A Numeric takes its precision and
// scale from the column, since the stored bytes carry neither. Raises 3049
// when `data` is too short for the type.
Value decodeFixedValue(const ColumnInfo& column, std::span<const uint8_t> data);

}  // namespace jet
