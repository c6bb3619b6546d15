// The long values of one table's rows as the row writer sees them: storing
// a memo or OLE value in its column's long-value pages, freeing the values
// a row no longer holds, and checking those pages against the column maps.
//
// A TDEF lists, after its logical index names, a usage-map pair per memo or
// OLE column (see LongValueColumnMaps); LongValueWriter keeps both in step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/long_value_writer.h"
#include "jet/page_store.h"
#include "jet/tdef.h"

namespace jet {

class LongValueSpace {
 public:
  // `table` must outlive this object. The column maps are read from the
  // TDEF pages the first time a value needs a page.
  LongValueSpace(PageStore& store, const TableDefinition& table);

  // Stores `data` for `column` and returns the field for the row.
  std::vector<uint8_t> store(const ColumnInfo& column, std::span<const uint8_t> data);

 private:
  LongValueWriter& writerFor(const ColumnInfo& column);

  PageStore& store_;
  const TableDefinition& table_;
  std::optional<std::vector<LongValueColumnMaps>> maps_;
  std::vector<std::pair<uint16_t, LongValueWriter>> writers_;
};

// A memo or OLE field as a stored row holds it.
struct StoredLongValue {
  uint16_t columnNumber = 0;
  std::vector<uint8_t> field;
};

// Replaces `out` with the bytes of the row at `id`: the row itself, or the
// moved copy its overflow pointer leads to. Raises 3049 for an id outside
// the file or its page's rows.
void storedRowBytes(PageStore& store, RowId id, std::vector<uint8_t>& out);

// The long-value fields of the live row stored at `holder` (the moved copy
// for a row that overflowed), inline ones left out. Call before the row is
// replaced or removed. Raises 3049 for a damaged row.
std::vector<StoredLongValue> longValuesOfRow(PageStore& store, const TableDefinition& table, RowId holder);

// Deletes the LVAL rows of `values` once the row no longer refers to them.
// Pages left without live rows go back to the file: call it as the last
// step of a row change, after every write that can still fail, so that a
// rolled-back change never leaves a page both restored and free. Raises
// 3049 as LongValueWriter::release does.
void freeLongValues(PageStore& store, const TableDefinition& table, const std::vector<StoredLongValue>& values);
// The same without releasing the pages left without live rows: they leave
// the column maps and are appended to `emptied`, still in use, for a caller
// that gives them back its own way.
void deleteLongValueRows(PageStore& store, const TableDefinition& table, const std::vector<StoredLongValue>& values,
                         std::vector<uint32_t>& emptied);

// Problems of the table's long-value pages: a page in a column's map that
// is not a long-value page, a page listed for two columns, and a value of
// one of `rows` stored outside its column's map. Empty when all is well.
std::vector<std::string> checkLongValuePages(PageStore& store, const TableDefinition& table,
                                             const std::string& tableName, std::span<const RowId> rows);

}  // namespace jet
