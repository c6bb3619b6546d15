// Index keys of stored rows, made from the row's bytes where the key column
// is a fixed-size number and from decoded values only for the other key
// columns, so that a reader of many rows (check, repair) decodes no value
// it does not key.
//
// Use: mark the columns whose values the key needs (valueColumns), decode
// each row with RowReader::decode(row, values, wanted, Others::Validate)
// (or Others::Check), then build(row bytes, reader.places(), values). The
// key is byte for byte the one IndexKeyMaker::build gives for the fully
// decoded row, and it fails alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/index/index_key.h"
#include "jet/row_reader.h"
#include "jet/tdef.h"

namespace jet {

class StoredRowKeyMaker {
 public:
  // Raises 3049 when the index names a column the table lacks, as
  // IndexKeyMaker does.
  // REQUIRES: `table` outlives the maker.
  StoredRowKeyMaker(const TableDefinition& table, const RealIndexInfo& index);

  // Sets, in `wanted` (a flag per column of `table`, in table order), the
  // flags of the columns build() reads as values from its `values`: the key
  // columns that are not keyed from their stored bytes. Leaves the other
  // flags as they are, and passes over key columns the table lacks (the
  // maker's constructor raises for those), so it can be called before any
  // maker is made.
  // REQUIRES: wanted.size() == table.columns.size().
  static void valueColumns(const TableDefinition& table, const RealIndexInfo& index, std::span<bool> wanted);

  // Builds the key of the row stored as `row` into `key`, replacing what it
  // held; `places` are where the row's columns lie (RowReader::places()
  // after decoding `row`) and `values` hold at least the values of the
  // columns valueColumns marks (the others are not read). Returns, sets
  // `anyNull` and raises as IndexKeyMaker::build does for the row decoded.
  bool build(Format format, std::span<const uint8_t> row, std::span<const RowReader::Place> places, const Row& values,
             std::vector<uint8_t>& key, bool* anyNull = nullptr) const;

 private:
  // Whether a column of the table is keyed from its stored bytes: a fixed
  // column of a type appendStoredKeyColumn keys, or a Yes/No column.
  static bool keyedFromBytes(const ColumnInfo& column);

  struct KeyColumn {
    size_t position;  // in the row
    KeyColumnSpec spec;
    const std::string* name;
    bool fromBytes;
  };
  std::vector<KeyColumn> columns_;
  bool ignoreNulls_;
};

}  // namespace jet
