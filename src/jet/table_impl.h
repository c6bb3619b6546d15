// A table of an open database file: its definition and row access.
//
// The reading methods live in table.cpp; insert, update and remove in
// table_write.cpp. Both work on the same definition, which the writer keeps
// in step with the TDEF pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/tdef.h"

namespace jet {

class TableImpl final : public Table {
 public:
  // `file` must outlive the table.
  TableImpl(PageFile& file, std::string name, TableDefinition definition);

  const std::string& name() const override { return name_; }
  const std::vector<ColumnDef>& columns() const override { return columns_; }
  const std::vector<IndexDef>& indexes() const override { return indexes_; }
  int columnIndex(std::string_view name) const override;
  uint32_t rowCount() const override { return definition_.rowCount; }

  // Rows in physical order: the data pages of the table's usage map in
  // ascending page order, each page's rows in row-number order. Deleted rows
  // are skipped (moved copies of overflowed rows carry the deleted flag too);
  // an overflow pointer is followed where it stands, and the row keeps the
  // id of the pointer.
  std::unique_ptr<Cursor> scan() const override;
  std::unique_ptr<Cursor> indexRange(size_t indexNumber, const std::optional<KeyBound>& low,
                                     const std::optional<KeyBound>& high,
                                     RowOrder order = RowOrder::Key) const override;
  // Reads one row, following an overflow pointer. Error 3049 when the row
  // id does not name a live row of this table.
  Row read(RowId id) const override;
  std::span<const uint8_t> storedRow(RowId id, std::vector<uint8_t>& buffer) const override;
  std::shared_ptr<const StoredRowDecoder> storedRowDecoder() const override;

  RowId insert(const Row& row) override;
  RowId update(RowId id, const Row& row) override;
  void remove(RowId id) override;
  std::unique_ptr<BulkInsert> insertMany() override;
  // In table_truncate.cpp.
  uint32_t removeAll() override;

  // Raises 3049 (noted as the file's damage) when the table's usage maps
  // cannot be read or list pages beyond the end of the file: a look at the
  // table's reach that costs a page or two, not a pass over its rows.
  void verifyPageReferences() const;
  // Rises with every row change that took effect, so that a scan can tell
  // whether the table changed while it ran.
  uint64_t changeCount() const { return changes_; }

  PageFile& file() const { return file_; }
  const TableDefinition& definition() const { return definition_; }
  // For the writer: the definition it keeps in step with the TDEF pages.
  // Call refreshSchema() after changing columns or indexes.
  TableDefinition& mutableDefinition() { return definition_; }
  void refreshSchema();

  // Logical index (position in indexes()) to its real index definition.
  const RealIndexInfo& realIndexOf(size_t indexNumber) const;

 private:
  PageFile& file_;
  std::string name_;
  TableDefinition definition_;
  std::vector<ColumnDef> columns_;
  std::vector<IndexDef> indexes_;
  uint64_t changes_ = 0;
  std::vector<size_t> indexToLogical_;  // indexes() position -> logicalIndexes position
};

// The damage report of a table whose rows disagree with its definition's count.
std::string rowCountMismatch(uint32_t counted, size_t found);

}  // namespace jet
