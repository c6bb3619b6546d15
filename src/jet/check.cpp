#include "jet/check.h"

#include <algorithm>
#include <ranges>
#include <set>
#include <span>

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

// The entries one real index should hold, gathered while the rows are
// scanned so that no row is kept.
struct ExpectedEntries {
  SortedIndexEntries sorted;
  // Rows with a character our sort order cannot key yet are left out of
  // the comparison, with their stored entries: they cannot be verified.
  std::set<std::pair<uint32_t, uint16_t>> unverifiable;

  void add(Format format, const TableDefinition& def, const RealIndexInfo& index, RowId id, const Row& row) {
    bool anyNull = false;
    std::optional<std::vector<uint8_t>> key;
    try {
      key = indexKeyOf(format, def, index, row, &anyNull);
    } catch (const Error& e) {
      if (e.number() != err::kCannotEncode) throw;
      unverifiable.insert({id.page, id.row});
      return;
    }
    if (key) sorted.add(*key, id, anyNull);
  }

  // compareIndexEntries of an expected entry and a stored one.
  int compare(const SortedIndexEntries::Entry& e, const IndexRowEntry& stored) const {
    return compareIndexEntries(sorted.keyOf(e), e.row, stored.key, stored.row);
  }
  bool sameEntry(const SortedIndexEntries::Entry& e, const IndexRowEntry& stored) const {
    return e.row == stored.row && std::ranges::equal(sorted.keyOf(e), stored.key);
  }
};

void checkIndexes(PageFile& file, const TableImpl& table, std::vector<ExpectedEntries>& expectations,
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
    bool ordered = true;
    for (size_t k = 1; k < stored.size(); ++k)
      if (compareIndexEntries(stored[k - 1].key, stored[k - 1].row, stored[k].key, stored[k].row) >= 0) {
        problems.push_back(where + ": entries out of order at " + rowText(stored[k].row));
        ordered = false;
      }
    if (!ordered) std::sort(stored.begin(), stored.end(), EntryOrder());
    // The entries the rows call for, sorted like the stored ones, so the two
    // lists are compared in one pass.
    ExpectedEntries& expected = expectations[i];
    expected.sorted.sort();
    const std::vector<SortedIndexEntries::Entry>& wanted = expected.sorted.entries();
    if (index.flags & index_flag::kUnique)
      for (size_t k = 1; k < wanted.size(); ++k)
        if (expected.sorted.repeatsKey(k))
          problems.push_back(where + ": unique index holds a duplicate key at " + rowText(wanted[k].row));
    size_t next = 0;
    for (const IndexRowEntry& e : stored) {
      if (expected.unverifiable.count({e.row.page, e.row.row})) continue;
      while (next < wanted.size() && expected.compare(wanted[next], e) < 0)
        problems.push_back(where + ": " + rowText(wanted[next++].row) + " is missing from the index");
      if (next < wanted.size() && expected.sameEntry(wanted[next], e))
        ++next;
      else
        problems.push_back(where + ": entry for " + rowText(e.row) + " matches no row");
    }
    for (; next < wanted.size(); ++next)
      problems.push_back(where + ": " + rowText(wanted[next].row) + " is missing from the index");
  }
}

}  // namespace

std::vector<std::string> checkDatabase(const std::string& path) {
  std::vector<std::string> problems;
  DatabaseImpl db(PageFile::open(path, true));
  PageFile& file = db.file();
  if (file.damage()) problems.push_back(*file.damage());
  for (const std::string& name : db.tableNames(true)) {
    std::vector<RowId> ids;
    TableImpl* loaded = nullptr;
    std::vector<ExpectedEntries> expectations;
    try {
      loaded = &static_cast<TableImpl&>(db.table(name));
      const TableDefinition& def = loaded->definition();
      expectations.resize(def.realIndexes.size());
      checkUsageMap(file, *loaded, problems);
      // A scan of a user table checks its row count as it ends.
      for (auto cursor = loaded->scan(); cursor->next();) {
        ids.push_back(cursor->rowId());
        for (size_t i = 0; i < def.realIndexes.size(); ++i)
          expectations[i].add(file.format(), def, def.realIndexes[i], cursor->rowId(), cursor->row());
      }
    } catch (const Error& e) {
      problems.push_back(name + ": " + e.description());
      continue;
    }
    TableImpl& table = *loaded;
    checkIndexes(file, table, expectations, problems);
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
