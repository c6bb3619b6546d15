// Schema changes of an open database: new tables, new indexes built from
// the rows, dropped tables.
#include <algorithm>
#include <set>

#include "jet/bytes.h"
#include "jet/catalog_rows.h"
#include "jet/column_properties.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/index_maintenance.h"
#include "jet/row_slot.h"
#include "jet/table_creator.h"
#include "jet/tdef_writer.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"
#include "jet/write_transaction.h"

namespace jet {
namespace {

constexpr int kIndexExists = 3284;
constexpr int kInvalidName = 3125;
constexpr size_t kMaxNameLength = 64;

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

void requireValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name.front() == ' ' ||
      name.find_first_of(".!`[]") != std::string::npos)
    throw Error(kInvalidName, "'" + name + "' is not a valid name.");
}

TableImpl& objectsTable(DatabaseImpl& db) { return static_cast<TableImpl&>(db.table("MSysObjects")); }

uint16_t columnNumber(const TableDefinition& table, const std::string& name) {
  for (const ColumnInfo& c : table.columns)
    if (sameName(c.def.name, name)) return c.number;
  throw Error(err::kItemNotFound, "Item not found in this collection: column '" + name + "'.");
}

}  // namespace

Table& DatabaseImpl::createTable(const std::string& name, const std::vector<ColumnDef>& columns) {
  requireValidName(name);
  if (hasTable(name)) throw Error(err::kTableExists, "Table '" + name + "' already exists.");
  if (columns.empty()) throw Error(kInvalidName, "Table '" + name + "' needs at least one column.");
  std::set<std::string> seen;
  for (const ColumnDef& c : columns) {
    requireValidName(c.name);
    std::string lower = c.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (!seen.insert(lower).second)
      throw Error(kInvalidName, "Table '" + name + "' has two columns named '" + c.name + "'.");
  }
  const Layout& layout = file_->layout();
  std::vector<ColumnInfo> laidOut = layoutNewColumns(layout.format, columns);
  TableImpl& objects = objectsTable(*this);
  // The table's pages are written first and kept only when its catalog row
  // is in place.
  WriteTransaction tx(*file_);
  MapRowSource maps(tx, layout);
  uint32_t tdefPage = tx.allocate();
  writeNewTable(tx, layout, tdefPage, std::move(laidOut), {}, table_type::kUser, maps);

  CatalogRow row{static_cast<int32_t>(tdefPage), catalog_id::kTables, name, CatalogEntry::kTableType, 0,
                 encodeTableProperties(layout.format, columns)};
  objects.insert(CatalogRows(layout.format, jetNow()).objectRow(row, objects));
  tx.commit();
  CatalogEntry entry;
  entry.id = row.id;
  entry.parentId = row.parentId;
  entry.name = name;
  entry.type = row.type;
  entry.flags = row.flags;
  entry.properties = row.properties;
  catalog_.push_back(entry);
  return table(name);
}

namespace {

NewIndex newIndexFor(const TableDefinition& table, const IndexDef& def) {
  requireValidName(def.name);
  for (const LogicalIndexInfo& existing : table.logicalIndexes)
    if (sameName(existing.name, def.name))
      throw Error(kIndexExists, "Index '" + def.name + "' already exists.");
  if (def.columns.empty() || def.columns.size() > kRealIndexColumnSlots)
    throw Error(kInvalidName, "An index needs 1 to 10 columns.");

  NewIndex index;
  index.name = def.name;
  for (const IndexColumn& c : def.columns) index.columns.push_back({columnNumber(table, c.column), !c.descending});
  index.flags = static_cast<uint8_t>((def.unique || def.primary ? index_flag::kUnique : 0) |
                                     (def.ignoreNulls ? index_flag::kIgnoreNulls : 0) |
                                     (def.required ? index_flag::kRequired : 0));
  index.type = def.primary ? index_type::kPrimary : index_type::kNormal;
  return index;
}

}  // namespace

void DatabaseImpl::createIndex(std::string_view tableName, const IndexDef& def) {
  TableImpl& target = static_cast<TableImpl&>(table(tableName));
  const TableDefinition& table = target.definition();
  const Layout& layout = file_->layout();
  const NewIndex index = newIndexFor(table, def);

  // Entries from every row, checked for duplicates before anything is written.
  RealIndexInfo probe;
  probe.columns = index.columns;
  probe.flags = index.flags;
  std::vector<IndexRowEntry> entries;
  for (auto cursor = target.scan(); cursor->next();) {
    bool anyNull = false;
    auto key = indexKeyOf(layout.format, table, probe, cursor->row(), &anyNull);
    if (key) entries.push_back({std::move(*key), cursor->rowId()});
  }
  std::sort(entries.begin(), entries.end(), [](const IndexRowEntry& a, const IndexRowEntry& b) {
    return compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
  });
  if (probe.flags & index_flag::kUnique) {
    for (size_t i = 1; i < entries.size(); ++i) {
      if (entries[i].key != entries[i - 1].key) continue;
      Row row = target.read(entries[i].row);
      bool anyNull = false;
      indexKeyOf(layout.format, table, probe, row, &anyNull);
      if (!anyNull)
        throw Error(err::kDuplicateKey, "The index '" + def.name + "' cannot be created: the table holds duplicate values.");
    }
  }
  createIndexWithEntries(tableName, def, entries);
}

void DatabaseImpl::createIndexWithEntries(std::string_view tableName, const IndexDef& def,
                                          std::span<const IndexRowEntry> entries) {
  TableImpl& target = static_cast<TableImpl&>(table(tableName));
  TableDefinition& table = target.mutableDefinition();
  const Layout& layout = file_->layout();
  const NewIndex index = newIndexFor(table, def);

  std::vector<uint32_t> pages;
  std::vector<uint8_t> joined = joinTableDefinitionPages(*file_, table.firstPage(), pages);
  std::vector<LongValueColumnMaps> longValueMaps = readLongValueColumnMaps(layout, table, joined);
  const TableDefinition before = table;
  try {
    WriteTransaction tx(*file_);
    MapRowSource maps(tx, layout);
    addNewIndex(tx, layout, table, index, maps);
    const RealIndexInfo& real = table.realIndexes.back();
    uint32_t map = real.usedPagesPointer;
    IndexPageListener listener{[&tx, &layout, map](uint32_t page) { setPageInUsageMap(tx, layout, map, page, true); },
                               [&tx, &layout, map](uint32_t page) { setPageInUsageMap(tx, layout, map, page, false); }};
    BTree(tx, real.firstPage, table.firstPage(), listener).build(entries);
    table.realIndexes.back().rowCountStat = static_cast<uint32_t>(entries.size());
    // The tree is complete before the definition that points at it.
    writeTableDefinitionPages(tx, layout, encodeTableDefinition(layout, table, longValueMaps), table.pages);
    tx.commit();
  } catch (...) {
    table = before;
    throw;
  }
  target.refreshSchema();
}

void DatabaseImpl::dropTable(std::string_view name) {
  TableImpl& target = static_cast<TableImpl&>(table(name));
  const TableDefinition& def = target.definition();
  if (def.tableType == table_type::kSystem)
    throw Error(err::kTableNotFound, "System table '" + std::string(name) + "' cannot be dropped.");
  const uint32_t tdefPage = def.firstPage();
  // The catalog row goes first, so that no reader finds a table whose pages
  // are being freed.
  TableImpl& objects = objectsTable(*this);
  int idColumn = objects.columnIndex("Id");
  int parentColumn = objects.columnIndex("ParentId");
  std::optional<RowId> catalogRow;
  for (auto cursor = objects.scan(); cursor->next();) {
    const Row& row = cursor->row();
    if (!row[idColumn].isNull() && !row[parentColumn].isNull() &&
        static_cast<uint32_t>(row[idColumn].asLong()) == tdefPage &&
        row[parentColumn].asLong() == catalog_id::kTables)
      catalogRow = cursor->rowId();
  }
  if (catalogRow) objects.remove(*catalogRow);

  std::vector<uint32_t> freed;
  auto mapPages = [&](uint32_t pointer) {
    if (pointer == 0) return;
    RowPointer at = RowPointer::decode(pointer);
    auto page = file_->read(at.page);
    std::vector<uint8_t> image(page.begin(), page.end());
    RowSlot slot = readRowSlot(file_->layout(), image, at.row);
    std::vector<uint8_t> row(slot.bytes.begin(), slot.bytes.end());
    const UsageMap map = UsageMap::decode(row, *file_);
    freed.insert(freed.end(), map.pages().begin(), map.pages().end());
  };
  mapPages(def.usedPagesPointer);
  for (const RealIndexInfo& index : def.realIndexes) mapPages(index.usedPagesPointer);
  std::vector<uint32_t> tdefPages = def.pages;
  catalog_.erase(std::remove_if(catalog_.begin(), catalog_.end(),
                                [&](const CatalogEntry& e) { return e.isTable() && e.tdefPage() == tdefPage; }),
                 catalog_.end());
  forgetTables();
  std::sort(freed.begin(), freed.end());
  freed.erase(std::unique(freed.begin(), freed.end()), freed.end());
  for (uint32_t p : freed) file_->release(p);
  for (uint32_t p : tdefPages) file_->release(p);
}

}  // namespace jet
