#include "jet/check.h"

#include <algorithm>
#include <set>

#include "jet/bytes.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/index_maintenance.h"
#include "jet/long_value_space.h"
#include "jet/row_slot.h"
#include "jet/table_impl.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

struct EntryOrder {
  bool operator()(const IndexRowEntry& a, const IndexRowEntry& b) const {
    return compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
  }
};

std::string rowText(RowId id) { return "row " + std::to_string(id.page) + ":" + std::to_string(id.row); }

std::string indexName(const TableDefinition& def, size_t real) {
  for (const LogicalIndexInfo& logical : def.logicalIndexes)
    if (logical.realIndex == real) return "index '" + logical.name + "'";
  return "real index " + std::to_string(real);
}

void checkUsageMap(PageFile& file, const TableImpl& table, std::vector<std::string>& problems) {
  const TableDefinition& def = table.definition();
  RowPointer at = RowPointer::decode(def.usedPagesPointer);
  auto holder = file.read(at.page);
  std::vector<uint8_t> image(holder.begin(), holder.end());
  RowSlot slot = readRowSlot(file.layout(), image, at.row);
  std::vector<uint8_t> row(slot.bytes.begin(), slot.bytes.end());
  const UsageMap map = UsageMap::decode(row, file);
  for (uint32_t page : map.pages()) {
    auto bytes = file.read(page);
    if (bytes[0] != page_type::kData || readU32(bytes, file.layout().dataTdefPage) != def.firstPage())
      problems.push_back(table.name() + ": usage map lists page " + std::to_string(page) +
                         ", which is not a data page of the table");
  }
}

void checkIndexes(PageFile& file, const TableImpl& table, const std::vector<std::pair<RowId, Row>>& rows,
                  std::vector<std::string>& problems) {
  const TableDefinition& def = table.definition();
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    const RealIndexInfo& index = def.realIndexes[i];
    const std::string where = table.name() + " " + indexName(def, i);
    std::vector<IndexRowEntry> stored;
    try {
      stored = BTree(file, index.firstPage, def.firstPage()).walk();
    } catch (const Error& e) {
      problems.push_back(where + ": " + e.description());
      continue;
    }
    for (size_t k = 1; k < stored.size(); ++k)
      if (compareIndexEntries(stored[k - 1].key, stored[k - 1].row, stored[k].key, stored[k].row) >= 0)
        problems.push_back(where + ": entries out of order at " + rowText(stored[k].row));
    std::multiset<IndexRowEntry, EntryOrder> expected;
    std::set<std::string> uniqueKeys;
    // Rows with a character our sort order cannot key yet are left out of
    // the comparison, with their stored entries: they cannot be verified.
    std::set<std::pair<uint32_t, uint16_t>> unverifiable;
    for (const auto& [id, row] : rows) {
      bool anyNull = false;
      std::optional<std::vector<uint8_t>> key;
      try {
        key = indexKeyOf(file.format(), def, index, row, &anyNull);
      } catch (const Error& e) {
        if (e.number() != err::kCannotEncode) throw;
        unverifiable.insert({id.page, id.row});
        continue;
      }
      if (!key) continue;
      if ((index.flags & index_flag::kUnique) && !anyNull && !uniqueKeys.insert(std::string(key->begin(), key->end())).second)
        problems.push_back(where + ": unique index holds a duplicate key at " + rowText(id));
      expected.insert({std::move(*key), id});
    }
    for (const IndexRowEntry& e : stored) {
      if (unverifiable.count({e.row.page, e.row.row})) continue;
      auto it = expected.find(e);
      if (it == expected.end()) problems.push_back(where + ": entry for " + rowText(e.row) + " matches no row");
      else expected.erase(it);
    }
    for (const IndexRowEntry& e : expected)
      problems.push_back(where + ": " + rowText(e.row) + " is missing from the index");
  }
}

}  // namespace

std::vector<std::string> checkDatabase(const std::string& path) {
  std::vector<std::string> problems;
  auto opened = Database::open(path, true);
  auto& db = static_cast<DatabaseImpl&>(*opened);
  PageFile& file = db.file();
  for (const std::string& name : db.tableNames(true)) {
    auto& table = static_cast<TableImpl&>(db.table(name));
    std::vector<std::pair<RowId, Row>> rows;
    try {
      checkUsageMap(file, table, problems);
      for (auto cursor = table.scan(); cursor->next();) rows.emplace_back(cursor->rowId(), cursor->row());
    } catch (const Error& e) {
      problems.push_back(name + ": " + e.description());
      continue;
    }
    // Access keeps the counts of its system tables loosely; ours are exact.
    if (table.definition().tableType == table_type::kUser && rows.size() != table.rowCount())
      problems.push_back(name + ": the table definition counts " + std::to_string(table.rowCount()) +
                         " rows, the data pages hold " + std::to_string(rows.size()));
    checkIndexes(file, table, rows, problems);
    std::vector<RowId> ids;
    for (const auto& entry : rows) ids.push_back(entry.first);
    try {
      for (std::string& problem : checkLongValuePages(file, table.definition(), name, ids))
        problems.push_back(std::move(problem));
    } catch (const Error& e) {
      problems.push_back(name + ": " + e.description());
    }
  }
  return problems;
}

}  // namespace jet
