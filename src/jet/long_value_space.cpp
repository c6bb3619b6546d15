/*
 * Links a table's memo and OLE columns to their long-value pages. LongValueSpace sends each stored
 * value to a LongValueWriter kept per column, and reads the column maps from the joined TDEF pages
 * only when a value first needs a page. Freeing goes the other way: longValuesOfRow extracts a
 * stored row's non-inline fields, and deleteLongValueRows or freeLongValues delete their LVAL rows
 * through writers built on the same maps. checkLongValuePages reads each column's used-pages map
 * and checks both the listed pages and the given rows' values against it.
 */
#include "jet/long_value_space.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/bytes.h"
#include "jet/long_value.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

std::vector<LongValueColumnMaps> columnMapsOf(PageStore& store, const TableDefinition& table) {
  std::vector<uint32_t> pages;
  // The list of TDEF pages that the join fills is not used here.
  std::vector<uint8_t> joined = joinTableDefinitionPages(store, table.firstPage(), pages);
  return readLongValueColumnMaps(layoutFor(store.format()), table, joined);
}

LongValueColumnMaps mapsOfColumn(const std::vector<LongValueColumnMaps>& maps, uint16_t number) {
  for (const LongValueColumnMaps& m : maps)
    if (m.columnNumber == number) return m;
  // A column with no map entry gets zero pointers, and LongValueWriter::setInMap skips zero
  // pointers, so that column's pages are recorded in no map.
  return {number, 0, 0};
}

bool hasLongValueColumn(const TableDefinition& table) {
  return std::any_of(table.columns.begin(), table.columns.end(),
                     [](const ColumnInfo& c) { return c.isLongValue(); });
}

std::vector<StoredLongValue> fieldsOf(PageStore& store, const TableDefinition& table,
                                      std::span<const uint8_t> bytes) {
  // Read as Binary, a memo or OLE column yields its field as stored.
  TableDefinition raw = table;
  // Only the types change, so column positions in the decoded row still match table.columns.
  for (ColumnInfo& c : raw.columns)
    if (c.isLongValue()) c.def.type = ColumnType::Binary;
  Row row;
  RowReader(store, raw).decode(bytes, row);
  std::vector<StoredLongValue> values;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (!table.columns[i].isLongValue() || row[i].isNull()) continue;
    const Bytes& field = row[i].asBinary();
    if (field.size() < long_value::kHeaderSize) throwCorrupt("a long-value field is shorter than its header");
    // Inline values own no LVAL rows, so there is nothing to free or check for them.
    if ((readU32(field, 0) & long_value::kKindMask) == long_value::kInline) continue;
    // The field is kept whole, header included, because the writer's release and longValueRows
    // read the kind and pointer from it.
    values.push_back({table.columns[i].number, field});
  }
  return values;
}

std::vector<uint32_t> pagesInMap(PageStore& store, uint32_t pointer) {
  RowPointer at = RowPointer::decode(pointer);
  // Only the page number is range-checked here. The row number is left to readRowSlot.
  if (at.page == 0 || at.page >= store.pageCount()) throwCorrupt("a usage map pointer leads outside the file");
  auto holder = store.read(at.page);
  // The page image and the map row are copied out before decoding, so the decoded map does not
  // depend on the store's page buffer.
  std::vector<uint8_t> image(holder.begin(), holder.end());
  RowSlot slot = readRowSlot(layoutFor(store.format()), image, at.row);
  std::vector<uint8_t> row(slot.bytes.begin(), slot.bytes.end());
  return UsageMap::decode(row, store).pages();
}

}  // namespace

LongValueSpace::LongValueSpace(PageStore& store, const TableDefinition& table) : store_(store), table_(table) {}

LongValueWriter& LongValueSpace::writerFor(const ColumnInfo& column) {
  for (auto& [number, writer] : writers_)
    if (number == column.number) return writer;
  // The maps are read once per LongValueSpace and shared by every column's writer.
  if (!maps_) maps_ = columnMapsOf(store_, table_);
  writers_.emplace_back(column.number,
                        LongValueWriter(store_, layoutFor(store_.format()), mapsOfColumn(*maps_, column.number)));
  return writers_.back().second;
}

std::vector<uint8_t> LongValueSpace::store(const ColumnInfo& column, std::span<const uint8_t> data) {
  if (data.size() <= LongValueWriter::kInlineLimit) {
    // Inline values need no page, nor the column maps.
    LongValueWriter inlineOnly(store_, layoutFor(store_.format()), {column.number, 0, 0});
    return inlineOnly.store(data);
  }
  return writerFor(column).store(data);
}

void storedRowBytes(PageStore& store, RowId id, std::vector<uint8_t>& out) {
  const Layout& layout = layoutFor(store.format());
  if (id.page == 0 || id.page >= store.pageCount()) throwCorrupt("row id outside the file");
  auto page = store.read(id.page);
  RowSlot slot = readRowSlot(layout, page, id.row);
  // An overflowed row's slot begins with a 4-byte pointer to the moved copy. Only one hop is
  // followed.
  if (slot.overflowPointer) {
    RowPointer target = RowPointer::decode(readU32(slot.bytes, 0));
    if (target.page == 0 || target.page >= store.pageCount()) throwCorrupt("overflow pointer outside the file");
    auto moved = store.read(target.page);
    slot = readRowSlot(layout, moved, target.row);
  }
  out.assign(slot.bytes.begin(), slot.bytes.end());
}

std::vector<StoredLongValue> longValuesOfRow(PageStore& store, const TableDefinition& table, RowId holder) {
  // Tables without memo or OLE columns skip reading the row altogether.
  if (!hasLongValueColumn(table)) return {};
  std::vector<uint8_t> bytes;
  storedRowBytes(store, holder, bytes);
  return fieldsOf(store, table, bytes);
}

void deleteLongValueRows(PageStore& store, const TableDefinition& table, const std::vector<StoredLongValue>& values,
                         std::vector<uint32_t>& emptied) {
  // With no values to delete, the TDEF pages are not read.
  if (values.empty()) return;
  const std::vector<LongValueColumnMaps> maps = columnMapsOf(store, table);
  const Layout& layout = layoutFor(store.format());
  for (const StoredLongValue& value : values)
    LongValueWriter(store, layout, mapsOfColumn(maps, value.columnNumber)).release(value.field, emptied);
}

void freeLongValues(PageStore& store, const TableDefinition& table, const std::vector<StoredLongValue>& values) {
  std::vector<uint32_t> emptied;
  deleteLongValueRows(store, table, values, emptied);
  // Pages are released only after every row has been deleted and the maps have been updated.
  for (uint32_t page : emptied) store.release(page);
}

std::vector<std::string> checkLongValuePages(PageStore& store, const TableDefinition& table,
                                             const std::string& tableName, std::span<const RowId> rows) {
  std::vector<std::string> problems;
  if (!hasLongValueColumn(table)) return problems;
  const Layout& layout = layoutFor(store.format());
  const std::vector<LongValueColumnMaps> maps = columnMapsOf(store, table);
  std::map<uint16_t, std::set<uint32_t>> pagesOfColumn;
  std::map<uint32_t, uint16_t> columnOfPage;
  for (const LongValueColumnMaps& m : maps) {
    // A column without a used-pages map contributes no pages, and its values are skipped at the
    // row check below.
    if (m.usedPagesPointer == 0) continue;
    std::set<uint32_t>& pages = pagesOfColumn[m.columnNumber];
    for (uint32_t page : pagesInMap(store, m.usedPagesPointer)) {
      pages.insert(page);
      auto bytes = store.read(page);
      // A listed page must be a data page whose owner word is the long-value owner.
      if (bytes[0] != page_type::kData || readU32(bytes, layout.dataTdefPage) != kLongValuePageOwner)
        problems.push_back(tableName + ": the long-value map of column " + std::to_string(m.columnNumber) +
                           " lists page " + std::to_string(page) + ", which is not a long-value page");
      // A page can belong to only one column. The second listing is reported together with the
      // column that listed it first.
      auto [it, added] = columnOfPage.emplace(page, m.columnNumber);
      if (!added)
        problems.push_back(tableName + ": long-value page " + std::to_string(page) + " is listed for columns " +
                           std::to_string(it->second) + " and " + std::to_string(m.columnNumber));
    }
  }
  std::vector<uint8_t> bytes;
  for (RowId id : rows) {
    storedRowBytes(store, id, bytes);
    for (const StoredLongValue& value : fieldsOf(store, table, bytes)) {
      auto pages = pagesOfColumn.find(value.columnNumber);
      if (pages == pagesOfColumn.end()) continue;
      // Every LVAL row of the value, from first to last, must lie on a page listed in that value's
      // own column map.
      for (RowPointer at : longValueRows(store, value.field))
        if (!pages->second.count(at.page))
          problems.push_back(tableName + ": row " + std::to_string(id.page) + ":" + std::to_string(id.row) +
                             " keeps a long value on page " + std::to_string(at.page) +
                             ", which its column's map does not list");
    }
  }
  return problems;
}

}  // namespace jet
