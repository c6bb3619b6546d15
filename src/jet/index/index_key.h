// Index keys: the bytes Jet stores for one index entry's column values.
//
// Entries of an index are ordered by plain byte comparison of their keys, so
// the encoding makes byte order equal value order. Per column:
//  - a flag byte: 0x7F for a value in an ascending column, 0x80 in a
//    descending one; a null is the flag alone, 0x00 ascending (first) and
//    0xFF descending (last);
//  - the value bytes: integers, currency, date/time and floating point
//    big-endian with the sign arranged to sort (sign bit flipped; negative
//    floating point numbers inverted whole); Byte as is; text as its General
//    sort key (collation.h); binary (up to 8 bytes) zero-padded to 8 bytes
//    and followed by its length.
// Yes/No columns hold no nulls and key as the flag byte alone: 0x00 for Yes,
// 0xFF for No (so Yes, stored as -1, sorts first), swapped when descending.
// A descending column stores the one's complement of every value byte.
// A multi-column key is the concatenation of its columns' parts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/value.h"

namespace jet {

struct KeyColumnSpec {
  ColumnType type = ColumnType::Long;
  bool descending = false;
};

// Appends the key part of one column value to `out`. The value must be null
// or of the kind the column type reads into (Text for Text and Memo, Long
// for Long, ...); a numeric value of another numeric kind is converted.
// Raises Error(3464) for a value the column type cannot take, Error(3421)
// for text with a character a Jet3 file cannot hold, Error(3421) for a
// column type this engine does not key (OLE, GUID, Numeric, binary longer
// than 8 bytes).
void appendKeyColumn(Format format, const KeyColumnSpec& column, const Value& value,
                     std::vector<uint8_t>& out);
// appendKeyColumn for a column of a table, named `name`: the error for a
// character the file cannot hold names the column.
void appendNamedKeyColumn(Format format, const KeyColumnSpec& column, const std::string& name, const Value& value,
                          std::vector<uint8_t>& out);

// The size in bytes of the stored value appendStoredKeyColumn keys for a
// column of `type`: the fixed-size numbers, Byte (1), Integer (2), Long and
// Single (4), Currency, Double and DateTime (8). 0 for the other types,
// which are keyed from their values.
size_t storedKeyBytes(ColumnType type);

// Appends the key part of a value from its bytes as a row stores them
// (little-endian, storedKeyBytes(column.type) of them): the same bytes
// appendKeyColumn appends for the value those bytes decode to. Never fails.
// REQUIRES: storedKeyBytes(column.type) == stored.size() > 0.
void appendStoredKeyColumn(const KeyColumnSpec& column, std::span<const uint8_t> stored,
                           std::vector<uint8_t>& out);

// The key of `values` under `columns`. Fewer values than columns give the
// key of a prefix (for range bounds). Raises Error(3421) when the key is too
// long for two entries to share a node page (1800 bytes in Jet4, 892 in
// Jet3).
// REQUIRES: values.size() <= columns.size().
std::vector<uint8_t> encodeIndexKey(Format format, std::span<const KeyColumnSpec> columns,
                                    std::span<const Value> values);

// Raises the Error(3421) of encodeIndexKey when a key of `bytes` bytes is
// too long, for a key built column by column with appendKeyColumn.
void checkIndexKeySize(Format format, size_t bytes);

}  // namespace jet
