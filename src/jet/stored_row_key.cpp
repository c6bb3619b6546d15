/*
 * Builds index keys for stored rows, taking each key column either straight from the row's bytes
 * or from a decoded value. The constructor resolves each index column to its position in the table
 * and to the way it is keyed. valueColumns marks, ahead of decoding, which columns build() will
 * take as values. build() then walks the columns in index order, appends each one's key bytes and
 * applies the index's ignore-nulls rule.
 */
#include "jet/stored_row_key.h"

#include <algorithm>

#include "jet/error.h"

namespace jet {
namespace {

// Searches by column number, not position. `position` is written only when the column is found.
const ColumnInfo* findColumn(const TableDefinition& table, uint16_t number, size_t& position) {
  auto it = std::find_if(table.columns.begin(), table.columns.end(),
                         [&](const ColumnInfo& c) { return c.number == number; });
  if (it == table.columns.end()) return nullptr;
  position = static_cast<size_t>(it - table.columns.begin());
  return &*it;
}

}  // namespace

bool StoredRowKeyMaker::keyedFromBytes(const ColumnInfo& column) {
  return column.def.type == ColumnType::Boolean || (column.fixed() && storedKeyBytes(column.def.type) > 0);
}

StoredRowKeyMaker::StoredRowKeyMaker(const TableDefinition& table, const RealIndexInfo& index)
    : ignoreNulls_((index.flags & index_flag::kIgnoreNulls) != 0) {
  columns_.reserve(index.columns.size());
  for (const RealIndexColumn& key : index.columns) {
    size_t position = 0;
    const ColumnInfo* column = findColumn(table, key.columnNumber, position);
    if (!column) throw Error(err::kDatabaseCorrupt, "An index names a missing column.");
    // `name` points into `table`, which is why the table must outlive the maker. An ascending
    // index column becomes a spec with descending false.
    columns_.push_back({position, {column->def.type, !key.ascending}, &column->def.name, keyedFromBytes(*column)});
  }
}

void StoredRowKeyMaker::valueColumns(const TableDefinition& table, const RealIndexInfo& index, std::span<bool> wanted) {
  for (const RealIndexColumn& key : index.columns) {
    size_t position = 0;
    const ColumnInfo* column = findColumn(table, key.columnNumber, position);
    // A column the table lacks is passed over here, while the constructor raises for it.
    if (column && !keyedFromBytes(*column)) wanted[position] = true;
  }
}

bool StoredRowKeyMaker::build(Format format, std::span<const uint8_t> row, std::span<const RowReader::Place> places,
                              const Row& values, std::vector<uint8_t>& key, bool* anyNull) const {
  // Stands in for any value position beyond the end of `values`, which is then keyed as Null.
  static const Value kNull;
  using Place = RowReader::Place;
  // The flag bytes appendKeyColumn gives a Null and a Yes/No value.
  constexpr uint8_t kAscendingNull = 0x00, kDescendingNull = 0xFF;
  constexpr uint8_t kAscendingYes = 0x00, kAscendingNo = 0xFF;
  key.clear();
  bool someNull = false, allNull = true;
  for (const KeyColumn& c : columns_) {
    if (c.fromBytes) {
      const Place& place = places[c.position];
      if (c.spec.type == ColumnType::Boolean) {
        // Never Null: the null-mask bit is the value.
        allNull = false;
        const uint8_t flag = place.state == Place::Yes ? kAscendingYes : kAscendingNo;
        // A descending Yes/No column stores the bitwise complement of the ascending flag.
        key.push_back(c.spec.descending ? static_cast<uint8_t>(~flag) : flag);
      } else if (place.state != Place::Bytes) {
        someNull = true;
        key.push_back(c.spec.descending ? kDescendingNull : kAscendingNull);
      } else {
        allNull = false;
        appendStoredKeyColumn(c.spec, row.subspan(place.start, place.size), key);
      }
      continue;
    }
    const Value& v = c.position < values.size() ? values[c.position] : kNull;
    if (v.isNull()) someNull = true;
    else allNull = false;
    appendNamedKeyColumn(format, c.spec, *c.name, v, key);
  }
  // The size check raises before the ignore-nulls answer is given, so even a row left out of the
  // index can fail here.
  checkIndexKeySize(format, key.size());
  if (anyNull) *anyNull = someNull;
  // Returns false only for an ignore-nulls index whose every column is Null. A Yes/No column
  // always clears allNull, so such an index keys every row.
  return !(ignoreNulls_ && allNull);
}

}  // namespace jet
