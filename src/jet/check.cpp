#include "jet/check.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ranges>
#include <set>
#include <span>

#include "jet/bytes.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/index_maintenance.h"
#include "jet/long_value_space.h"
#include "jet/row_reader.h"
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

std::string notTheTables(const TableImpl& table, uint32_t page) {
  return table.name() + ": usage map lists page " + std::to_string(page) + ", which is not a data page of the table";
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
      problems.push_back(notTheTables(table, page));
  }
}

// Calls `visit` with each row of the table, decoded (long values too), each
// data page read once; then checks a user table's row count. Damage raises
// 3049 as a scan of the table does. Pages the usage map lists that are not
// the table's are left out and, with `problems`, reported there: when the
// rows can all be read. Otherwise every such page is reported, by a reading
// of the map alone, before the damage is raised.
void scanRows(PageFile& file, const TableImpl& table, const std::function<void(RowId, const Row&)>& visit,
              std::vector<std::string>* problems) {
  const TableDefinition& def = table.definition();
  RowReader reader(file, def);
  Row row;
  uint32_t seen = 0;
  std::vector<std::string> skipped;
  try {
    forEachStoredRow(
        file, def,
        [&](RowId id, std::span<const uint8_t> bytes) {
          reader.decode(bytes, row);
          ++seen;
          visit(id, row);
        },
        [&](uint32_t page) { skipped.push_back(notTheTables(table, page)); });
    if (def.tableType == table_type::kUser && seen != def.rowCount)
      throwCorrupt(rowCountMismatch(def.rowCount, seen));
  } catch (const Error& e) {
    if (problems) checkUsageMap(file, table, *problems);
    file.rethrowNotingDamage(e, "table '" + table.name() + "': ");
  }
  if (problems) problems->insert(problems->end(), skipped.begin(), skipped.end());
}

// The key row `id` calls for in `index`; nullopt when it has no entry.
// `unverifiable` is set instead for a row holding a character our sort
// order cannot key yet: such rows are left out of the comparison, with
// their stored entries, as they cannot be verified.
std::optional<std::vector<uint8_t>> expectedKey(Format format, const TableDefinition& def,
                                                const RealIndexInfo& index, const Row& row, bool& anyNull,
                                                bool& unverifiable) {
  try {
    return indexKeyOf(format, def, index, row, &anyNull);
  } catch (const Error& e) {
    if (e.number() != err::kCannotEncode) throw;
    unverifiable = true;
    return std::nullopt;
  }
}

// The entries one real index should hold, kept to compare them one by one
// with the stored ones.
struct ExpectedEntries {
  SortedIndexEntries sorted;
  std::set<std::pair<uint32_t, uint16_t>> unverifiable;

  void add(Format format, const TableDefinition& def, const RealIndexInfo& index, RowId id, const Row& row) {
    bool anyNull = false;
    bool cannotKey = false;
    const auto key = expectedKey(format, def, index, row, anyNull, cannotKey);
    if (cannotKey) unverifiable.insert({id.page, id.row});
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

// A multiset of index entries, held as their number and the sum of a hash
// of each entry: two lists of entries hold the same entries, in whatever
// order, when both agree (but for a chance of 1 in 2^64). The hash mixes
// key and row together, so that entries whose keys and rows are swapped
// between them do not sum the same.
class EntrySum {
 public:
  void add(std::span<const uint8_t> key, RowId row) {
    uint64_t h = 0xcbf29ce484222325;  // FNV-1a over the key
    for (uint8_t b : key) h = (h ^ b) * 0x100000001b3;
    sum_ += mix(h ^ mix(uint64_t{row.page} << 16 | row.row));
    ++count_;
  }
  friend bool operator==(const EntrySum&, const EntrySum&) = default;

 private:
  // The finalizer of SplitMix64: every input bit reaches every output bit.
  static uint64_t mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
  }

  uint64_t sum_ = 0;
  uint64_t count_ = 0;
};

// What the rows call for in one real index, summed during the one scan of
// the rows: for a file that is sound, as one just written is, the stored
// entries sum the same and nothing more is needed. Only an index that
// disagrees has its rows' entries gathered one by one, by a second scan,
// to say which are wrong.
struct ExpectedSum {
  EntrySum entries;
  bool unverifiable = false;

  void add(Format format, const TableDefinition& def, const RealIndexInfo& index, RowId id, const Row& row) {
    bool anyNull = false;
    const auto key = expectedKey(format, def, index, row, anyNull, unverifiable);
    if (key) entries.add(*key, id);
  }
};

// Whether the stored entries, in strict order, are exactly those summed
// from the rows and, for a unique index, never repeat a key.
bool agrees(const std::vector<IndexRowEntry>& stored, const ExpectedSum& expected, bool unique) {
  if (expected.unverifiable) return false;
  EntrySum sum;
  for (size_t k = 0; k < stored.size(); ++k) {
    if (unique && k > 0 && stored[k].key == stored[k - 1].key) return false;
    sum.add(stored[k].key, stored[k].row);
  }
  return sum == expected.entries;
}

// The problems of a stored index that does not agree with the rows.
void compareEntries(const std::string& where, const RealIndexInfo& index, const std::vector<IndexRowEntry>& stored,
                    ExpectedEntries& expected, std::vector<std::string>& problems) {
  // The entries the rows call for, sorted like the stored ones, so the two
  // lists are compared in one pass.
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

void checkIndexes(PageFile& file, const TableImpl& table, const std::vector<ExpectedSum>& sums,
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
    if (ordered && agrees(stored, sums[i], index.flags & index_flag::kUnique)) continue;
    if (!ordered) std::sort(stored.begin(), stored.end(), EntryOrder());
    ExpectedEntries expected;
    try {
      scanRows(
          file, table, [&](RowId id, const Row& row) { expected.add(file.format(), def, index, id, row); }, nullptr);
    } catch (const Error& e) {
      problems.push_back(where + ": " + e.description());
      continue;
    }
    compareEntries(where, index, stored, expected, problems);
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
    std::vector<ExpectedSum> sums;
    try {
      loaded = &static_cast<TableImpl&>(db.table(name));
      const TableDefinition& def = loaded->definition();
      sums.resize(def.realIndexes.size());
      scanRows(
          file, *loaded,
          [&](RowId id, const Row& row) {
            ids.push_back(id);
            for (size_t i = 0; i < def.realIndexes.size(); ++i)
              sums[i].add(file.format(), def, def.realIndexes[i], id, row);
          },
          &problems);
    } catch (const Error& e) {
      problems.push_back(name + ": " + e.description());
      continue;
    }
    TableImpl& table = *loaded;
    checkIndexes(file, table, sums, problems);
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
