// Schema changes of an open database: new tables, new indexes built from
// the rows, dropped tables.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "jet/bytes.h"
#include "jet/catalog_rows.h"
#include "jet/column_properties.h"
#include "jet/compact_rows.h"
#include "jet/data_page.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/index/index_bulk_writer.h"
#include "jet/index_maintenance.h"
#include "jet/long_value.h"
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

  const CatalogRows rows(layout.format, jetNow());
  CatalogRow row{static_cast<int32_t>(tdefPage), catalog_id::kTables, name, CatalogEntry::kTableType, 0,
                 encodeTableProperties(layout.format, columns), rows.databaseOwner(objects)};
  objects.insert(rows.objectRow(row, objects));
  if (hasTable("MSysACEs")) {
    Table& aces = table("MSysACEs");
    for (const Row& ace : rows.tableAces(row.id, row.owner, aces)) aces.insert(ace);
  }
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
    // The sorted entries go into a tree written bottom-up, its pages
    // entering the index's usage map in one pass.
    UsageMapAdditions indexPages(real.usedPagesPointer);
    IndexBulkWriter writer(tx, real.firstPage, table.firstPage(), {[&indexPages](uint32_t page) { indexPages.add(page); }, {}});
    for (const IndexRowEntry& e : entries) writer.add(e.key, e.row);
    writer.finish();
    indexPages.write(tx);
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

namespace {

// Removes every row of `table` the predicate selects, each in a change of
// its own.
void removeRowsWhere(TableImpl& table, const std::function<bool(const Row&)>& selects) {
  std::vector<RowId> ids;
  for (auto cursor = table.scan(); cursor->next();)
    if (selects(cursor->row())) ids.push_back(cursor->rowId());
  for (RowId id : ids) table.remove(id);
}

bool holdsNumber(const Value& v, int64_t expected) {
  return !v.isNull() && v.isNumeric() && v.toDouble() == static_cast<double>(expected);
}

// Every page a table owns, and the usage-map rows that list them. `listed`:
// pages its maps list (data, long-value and index pages), freed only when
// the page says it belongs to the table; `structural`: its TDEF chain, its
// index roots and the bitmap pages of its reference maps.
struct TablePages {
  std::set<uint32_t> listed;
  std::set<uint32_t> structural;
  std::vector<uint32_t> mapRows;  // row pointers
};

void addMap(PageStore& store, uint32_t pointer, TablePages& out) {
  if (pointer == 0) return;
  RowPointer at = RowPointer::decode(pointer);
  if (at.page < 2 || at.page >= store.pageCount()) throwCorrupt("a usage map pointer leads outside the file");
  auto holder = store.read(at.page);
  std::vector<uint8_t> image(holder.begin(), holder.end());
  RowSlot slot = readRowSlot(layoutFor(store.format()), image, at.row);
  std::vector<uint8_t> row(slot.bytes.begin(), slot.bytes.end());
  const UsageMap map = UsageMap::decode(row, store);
  out.listed.insert(map.pages().begin(), map.pages().end());
  // A reference map lists its bitmap pages after the type byte.
  if (!row.empty() && row[0] == 1)
    for (size_t i = 1; i + 4 <= row.size(); i += 4)
      if (uint32_t page = readU32(row, i); page >= 2 && page < store.pageCount()) out.structural.insert(page);
  out.mapRows.push_back(pointer);
}

TablePages pagesOfTable(PageStore& store, const TableDefinition& def) {
  TablePages out;
  addMap(store, def.usedPagesPointer, out);
  addMap(store, def.freePagesPointer, out);
  for (const RealIndexInfo& index : def.realIndexes) {
    addMap(store, index.usedPagesPointer, out);
    if (index.firstPage >= 2 && index.firstPage < store.pageCount()) out.structural.insert(index.firstPage);
  }
  std::vector<uint32_t> chain;
  const std::vector<uint8_t> joined = joinTableDefinitionPages(store, def.firstPage(), chain);
  for (const LongValueColumnMaps& maps : readLongValueColumnMaps(layoutFor(store.format()), def, joined)) {
    addMap(store, maps.usedPagesPointer, out);
    addMap(store, maps.freePagesPointer, out);
  }
  out.structural.insert(chain.begin(), chain.end());
  return out;
}

// Data, long-value and index pages name their owner at offset 4: the TDEF
// page, or the word "LVAL".
bool belongsTo(std::span<const uint8_t> page, uint32_t tdefPage) {
  const bool owned = page[0] == page_type::kData || page[0] == page_type::kIndexNode ||
                     page[0] == page_type::kIndexLeaf;
  const uint32_t owner = readU32(page, 4);
  return owned && (owner == tdefPage || (page[0] == page_type::kData && owner == kLongValuePageOwner));
}

}  // namespace

void DatabaseImpl::dropTable(std::string_view name) {
  TableImpl& target = static_cast<TableImpl&>(table(name));
  const TableDefinition def = target.definition();
  if (def.tableType == table_type::kSystem)
    throw Error(err::kTableNotFound, "System table '" + std::string(name) + "' cannot be dropped.");
  const int64_t tdefPage = def.firstPage();
  const TablePages owned = pagesOfTable(*file_, def);

  // The catalog rows go first, so that no reader finds a table whose pages
  // are being freed. Should freeing the pages fail, they are lost to the
  // file until it is compacted, and nothing else is harmed.
  TableImpl& objects = objectsTable(*this);
  const int idColumn = objects.columnIndex("Id");
  const int parentColumn = objects.columnIndex("ParentId");
  removeRowsWhere(objects, [&](const Row& row) {
    return holdsNumber(row[idColumn], tdefPage) && holdsNumber(row[parentColumn], catalog_id::kTables);
  });
  if (hasTable("MSysACEs")) {
    TableImpl& aces = static_cast<TableImpl&>(table("MSysACEs"));
    const int objectColumn = aces.columnIndex("ObjectId");
    if (objectColumn >= 0)
      removeRowsWhere(aces, [&](const Row& row) { return holdsNumber(row[objectColumn], tdefPage); });
  }
  catalog_.erase(std::remove_if(catalog_.begin(), catalog_.end(),
                                [&](const CatalogEntry& e) { return e.isTable() && e.tdefPage() == static_cast<uint32_t>(tdefPage); }),
                 catalog_.end());
  forgetTables();

  WriteTransaction tx(*file_);
  const Layout& layout = file_->layout();
  std::set<uint32_t> freed = owned.structural;
  for (uint32_t page : owned.listed)
    if (belongsTo(tx.read(page), static_cast<uint32_t>(tdefPage))) freed.insert(page);
  // A page holding only the table's map rows goes too. Map rows beside
  // other rows stay: deleting them would leave rows after a deleted one,
  // which some readers misread, and nothing points at them any more.
  std::map<uint32_t, std::set<uint16_t>> mapRowsOnPage;
  for (uint32_t pointer : owned.mapRows) {
    RowPointer at = RowPointer::decode(pointer);
    mapRowsOnPage[at.page].insert(at.row);
  }
  for (const auto& [page, rows] : mapRowsOnPage) {
    auto bytes = tx.read(page);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    DataPage holder(image, layout);
    bool onlyMaps = image[0] == page_type::kData;
    for (uint16_t r = 0; r < holder.rowCount(); ++r)
      onlyMaps = onlyMaps && (holder.isDeleted(r) || rows.count(r));
    if (onlyMaps) freed.insert(page);
  }
  for (uint32_t page : freed)
    if (page >= 2) tx.release(page);
  tx.commit();
}

}  // namespace jet
