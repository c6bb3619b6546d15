#include "jet/check.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <thread>

#include "jet/bytes.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/index/entry_sum.h"
#include "jet/index_maintenance.h"
#include "jet/long_value_space.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/stored_row_key.h"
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

// One row as a scan passes it on: its stored bytes, where its columns lie
// in them and the values of the columns the scan decodes (the others hold
// whatever they held).
struct ScannedRow {
  RowId id;
  std::span<const uint8_t> bytes;
  std::span<const RowReader::Place> places;
  const Row& values;
};

// The columns a scan decodes the values of: those the keys of `indexes` of
// the table read as values (see StoredRowKeyMaker).
class DecodedColumns {
 public:
  DecodedColumns(const TableDefinition& def, std::span<const RealIndexInfo> indexes)
      : count_(def.columns.size()), wanted_(std::make_unique<bool[]>(count_)) {
    for (const RealIndexInfo& index : indexes) StoredRowKeyMaker::valueColumns(def, index, {wanted_.get(), count_});
  }
  std::span<const bool> flags() const { return {wanted_.get(), count_}; }

 private:
  size_t count_;
  std::unique_ptr<bool[]> wanted_;
};

// The rows of `pages`, a run of the table's data pages in scan order, each
// decoded as scanRows says and added to `share`; pages that are not the
// table's are named to `skipped`. Returns the number of rows.
template <class Share>
uint32_t scanPages(PageFile& file, const TableImpl& table, const DecodedColumns& decoded,
                   const std::vector<uint32_t>& pages, Share& share, std::vector<std::string>& skipped) {
  const TableDefinition& def = table.definition();
  RowReader reader(file, def);
  Row row(def.columns.size());
  const std::span<const bool> wanted = decoded.flags();
  const Format format = file.format();
  uint32_t seen = 0;
  forEachStoredRow(
      file, def, pages,
      [&](RowId id, std::span<const uint8_t> bytes) {
        reader.decode(bytes, row, wanted, RowReader::Others::Validate);
        ++seen;
        share.add(format, ScannedRow{id, bytes, reader.places(), row});
      },
      [&](uint32_t page) { skipped.push_back(notTheTables(table, page)); });
  return seen;
}

// Adds each row of the table to a share made by `makeShare`, each data
// page read once; then checks a user table's row count. Every row is
// checked as decoding it would check it (long values read too), but only
// the columns `decoded` marks are decoded into values. Up to `threads`
// shares are made: the data pages, in scan order, are cut into as many
// runs, the first scanned on this thread through `file`, each other in a
// thread of its own through a read-only opening of its own of `file`,
// and the shares come back in the order of their runs. Damage raises 3049
// as a scan of the table does, the first in page order when several runs
// meet some. Pages the usage map lists that are not the table's are left
// out and, with `problems`, reported there: when the rows can all be read.
// Otherwise every such page is reported, by a reading of the map alone,
// before the damage is raised.
template <class MakeShare>
auto scanRows(PageFile& file, const TableImpl& table, const DecodedColumns& decoded,
              size_t threads, const MakeShare& makeShare, std::vector<std::string>* problems) {
  const TableDefinition& def = table.definition();
  std::vector<decltype(makeShare())> shares;
  std::vector<std::vector<std::string>> skipped;
  try {
    const std::vector<uint32_t> pages = storedRowPages(file, def);
    // A file that cannot be opened once more leaves its run to the others.
    std::vector<std::unique_ptr<PageFile>> readers;
    while (readers.size() + 1 < std::min(threads, pages.size())) {
      std::unique_ptr<PageFile> reader = openAgain(file);
      if (!reader) break;
      readers.push_back(std::move(reader));
    }
    const size_t runs = readers.size() + 1;
    std::vector<std::vector<uint32_t>> run(runs);
    for (size_t k = 0; k < runs; ++k)
      run[k].assign(pages.begin() + pages.size() * k / runs, pages.begin() + pages.size() * (k + 1) / runs);
    skipped.resize(runs);
    shares.reserve(runs);
    for (size_t k = 0; k < runs; ++k) shares.push_back(makeShare());
    const auto scan = [&](PageFile& reader, size_t k) {
      return scanPages(reader, table, decoded, run[k], shares[k], skipped[k]);
    };
    // Declared last, so that leaving early waits for the threads before
    // what they use goes away.
    std::vector<std::future<uint32_t>> others;
    for (size_t k = 1; k < runs; ++k)
      others.push_back(std::async(std::launch::async, scan, std::ref(*readers[k - 1]), k));
    uint32_t seen = scan(file, 0);
    // In run order, so that the damage raised is the first in page order.
    for (std::future<uint32_t>& other : others) seen += other.get();
    if (def.tableType == table_type::kUser && seen != def.rowCount)
      throwCorrupt(rowCountMismatch(def.rowCount, seen));
  } catch (const Error& e) {
    if (problems) checkUsageMap(file, table, *problems);
    file.rethrowNotingDamage(e, "table '" + table.name() + "': ");
  }
  if (problems)
    for (const std::vector<std::string>& pagesOfRun : skipped)
      problems->insert(problems->end(), pagesOfRun.begin(), pagesOfRun.end());
  return shares;
}

// The keys rows call for in one real index, built row after row into one
// buffer. A row holding a character our sort order cannot key yet has no
// key and makes the index unverifiable instead: such rows are left out of
// the comparison, with their stored entries, as they cannot be verified.
class ExpectedKeys {
 public:
  ExpectedKeys(const TableDefinition& def, const RealIndexInfo& index) : def_(def), index_(index) {}

  // The key of `row`, valid until the next call; nullopt when the row has
  // no entry or cannot be keyed (`unverifiable` then says which).
  std::optional<std::span<const uint8_t>> of(Format format, const ScannedRow& row, bool& anyNull,
                                             bool& unverifiable) {
    // Made on the first row, so that an index naming a missing column
    // fails the scan of a table with rows only.
    if (!maker_) maker_.emplace(def_, index_);
    try {
      if (!maker_->build(format, row.bytes, row.places, row.values, key_, &anyNull)) return std::nullopt;
    } catch (const Error& e) {
      if (e.number() != err::kCannotEncode) throw;
      unverifiable = true;
      return std::nullopt;
    }
    return key_;
  }

 private:
  const TableDefinition& def_;
  const RealIndexInfo& index_;
  std::optional<StoredRowKeyMaker> maker_;
  std::vector<uint8_t> key_;
};

// The entries one real index should hold, kept to compare them one by one
// with the stored ones.
struct ExpectedEntries {
  explicit ExpectedEntries(const TableDefinition& def, const RealIndexInfo& index) : keys(def, index) {}

  ExpectedKeys keys;
  SortedIndexEntries sorted;
  std::set<std::pair<uint32_t, uint16_t>> unverifiable;

  void add(Format format, const ScannedRow& row) {
    bool anyNull = false;
    bool cannotKey = false;
    const auto key = keys.of(format, row, anyNull, cannotKey);
    if (cannotKey) unverifiable.insert({row.id.page, row.id.row});
    if (key) sorted.add(*key, row.id, anyNull);
  }

  // compareIndexEntries of an expected entry and a stored one.
  int compare(const SortedIndexEntries::Entry& e, const IndexRowEntry& stored) const {
    return compareIndexEntries(sorted.keyOf(e), e.row, stored.key, stored.row);
  }
  bool sameEntry(const SortedIndexEntries::Entry& e, const IndexRowEntry& stored) const {
    return e.row == stored.row && std::ranges::equal(sorted.keyOf(e), stored.key);
  }
};

// What the rows call for in one real index, summed during the one scan of
// the rows: for a file that is sound, as one just written is, the stored
// entries sum the same and nothing more is needed. Only an index that
// disagrees has its rows' entries gathered one by one, by a second scan,
// to say which are wrong.
struct ExpectedSum {
  explicit ExpectedSum(const TableDefinition& def, const RealIndexInfo& index) : keys(def, index) {}

  ExpectedKeys keys;
  EntrySum entries;
  bool unverifiable = false;

  void add(Format format, const ScannedRow& row) {
    bool anyNull = false;
    if (const auto key = keys.of(format, row, anyNull, unverifiable)) entries.add(*key, row.id);
  }
  // Adds what another share of the rows called for.
  void absorb(const ExpectedSum& other) {
    entries += other.entries;
    unverifiable = unverifiable || other.unverifiable;
  }
};

// What the one scan of a table's rows, or of a share of them, gathers: the
// rows' ids in scan order, for a table with long values (whose pages are
// checked against the rows), and what the rows call for in each real index.
struct ScannedTable {
  explicit ScannedTable(const TableDefinition& def)
      : keepIds(std::ranges::any_of(def.columns, [](const ColumnInfo& c) { return c.isLongValue(); })) {
    sums.reserve(def.realIndexes.size());
    for (const RealIndexInfo& index : def.realIndexes) sums.emplace_back(def, index);
  }

  bool keepIds;
  std::vector<RowId> ids;
  std::vector<ExpectedSum> sums;

  void add(Format format, const ScannedRow& row) {
    if (keepIds) ids.push_back(row.id);
    for (ExpectedSum& sum : sums) sum.add(format, row);
  }
  // Adds the share of the rows that follows those scanned so far.
  void absorb(const ScannedTable& next) {
    ids.insert(ids.end(), next.ids.begin(), next.ids.end());
    for (size_t i = 0; i < sums.size(); ++i) sums[i].absorb(next.sums[i]);
  }
};

// One walk of a stored index, taking its entries as they come: their sum,
// whether they are in strict order (each fault reported) and whether a key
// repeats.
struct StoredSum {
  EntrySum entries;
  std::vector<std::string> outOfOrder;
  bool repeatsKey = false;
  std::vector<uint8_t> firstKey;
  RowId firstRow;
  std::vector<uint8_t> lastKey;
  RowId lastRow;

  void add(std::span<const uint8_t> key, RowId row) {
    if (entries.count() > 0) {
      follow(key, row);
    } else {
      firstKey.assign(key.begin(), key.end());
      firstRow = row;
    }
    entries.add(key, row);
    lastKey.assign(key.begin(), key.end());
    lastRow = row;
  }

  // Adds the walk of the entries that follow those walked so far (a part
  // of a shared walk), as if this walk had gone on through them.
  void absorb(const StoredSum& next) {
    if (next.entries.count() == 0) return;
    if (entries.count() > 0) {
      follow(next.firstKey, next.firstRow);
    } else {
      firstKey = next.firstKey;
      firstRow = next.firstRow;
    }
    outOfOrder.insert(outOfOrder.end(), next.outOfOrder.begin(), next.outOfOrder.end());
    repeatsKey = repeatsKey || next.repeatsKey;
    entries += next.entries;
    lastKey = next.lastKey;
    lastRow = next.lastRow;
  }

  // Whether the stored entries, in strict order, are exactly those summed
  // from the rows and, for a unique index, never repeat a key.
  bool agrees(const ExpectedSum& expected, bool unique) const {
    return !expected.unverifiable && outOfOrder.empty() && !(unique && repeatsKey) && entries == expected.entries;
  }

 private:
  // Notes whether (key, row), the entry after the last one, breaks the
  // order or repeats its key.
  void follow(std::span<const uint8_t> key, RowId row) {
    if (compareIndexEntries(lastKey, lastRow, key, row) >= 0) outOfOrder.push_back(rowText(row));
    if (std::ranges::equal(lastKey, key)) repeatsKey = true;
  }
};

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

// One walk of a stored index, or why it could not be walked.
struct Walk {
  StoredSum sum;
  std::optional<std::string> error;
};

Walk walkIndex(PageFile& file, const TableDefinition& def, const RealIndexInfo& index) {
  Walk walk;
  try {
    BTree(file, index.firstPage, def.firstPage()).walk([&](std::span<const uint8_t> key, RowId row) {
      walk.sum.add(key, row);
    });
  } catch (const Error& e) {
    walk.error = e.description();
  }
  return walk;
}

// The walk above shared out between `parts` threads (see
// BTree::SharedWalk): the first part on this thread through `file`, each
// other in a thread of its own through a read-only opening of its own of
// `file`. Finds what the walk above finds: a fault met, which need not be
// the one a single walk meets first, sends the whole tree to that walk.
Walk walkIndex(PageFile& file, const TableDefinition& def, const RealIndexInfo& index, size_t parts) {
  if (parts > 1) {
    try {
      // A file that cannot be opened once more leaves its part to the others.
      std::vector<std::unique_ptr<PageFile>> readers;
      while (readers.size() + 1 < parts) {
        std::unique_ptr<PageFile> reader = openAgain(file);
        if (!reader) break;
        readers.push_back(std::move(reader));
      }
      BTree::SharedWalk shared(BTree(file, index.firstPage, def.firstPage()), readers.size() + 1);
      std::vector<StoredSum> sums(shared.parts());
      const auto visitorOf = [&sums](size_t k) {
        return [&sum = sums[k]](std::span<const uint8_t> key, RowId row) { sum.add(key, row); };
      };
      const auto walkPart = [&](size_t k, PageStore& store) { shared.walkPart(k, store, visitorOf(k)); };
      // Declared last, so that leaving early waits for the threads before
      // what they use goes away.
      std::vector<std::future<void>> others;
      for (size_t k = 1; k < shared.parts(); ++k)
        others.push_back(std::async(std::launch::async, walkPart, k, std::ref(*readers[k - 1])));
      walkPart(0, file);
      for (std::future<void>& other : others) other.get();
      shared.finish(visitorOf(shared.parts() - 1));
      Walk walk{std::move(sums[0]), std::nullopt};
      for (size_t k = 1; k < sums.size(); ++k) walk.sum.absorb(sums[k]);
      return walk;
    } catch (const Error&) {
      // The single walk below says which fault comes first.
    }
  }
  return walkIndex(file, def, index);
}

// From this many rows on, a table's indexes are walked while its rows are
// scanned, and its rows scanned in shares, each in a thread of its own
// reading through a file of its own (opened read-only, as the check's is,
// so it sees the same pages).
constexpr uint32_t kRowsWorthAThread = 50000;

// The rows a part of a shared walk of one of the table's indexes takes at
// least (an index holds about an entry a row): a thread and a file opened
// for fewer would cost about what they save.
constexpr uint32_t kRowsWorthAPart = 25000;

// Scanning a row costs about what walking this many index entries costs
// (as measured on a table of 2,000,000 rows and two indexes): the cores
// are shared out between the row scan and the walks of a table's indexes
// in that proportion.
constexpr size_t kEntriesWalkedPerRowScanned = 2;

// The threads, at least one, for the row scan (`scan`) or for the walk of
// one index of the table: its share of the machine's cores, rounded.
size_t coresFor(const TableDefinition& def, bool scan) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t shares = kEntriesWalkedPerRowScanned + def.realIndexes.size();
  const size_t share = scan ? kEntriesWalkedPerRowScanned : 1;
  return std::max<size_t>((cores * share + shares / 2) / shares, 1);
}

// The parts each index of the table is walked in: one for a table too
// small for threads, else one per kRowsWorthAPart rows, as many as the
// index's share of the cores.
size_t walkParts(const TableDefinition& def) {
  if (def.rowCount < kRowsWorthAThread) return 1;
  return std::clamp<size_t>(def.rowCount / kRowsWorthAPart, 1, coresFor(def, false));
}

// The walks of the table's indexes, started; `file` serves a table too
// small for threads, walked when asked for.
std::vector<std::future<Walk>> startWalks(const std::string& path, PageFile& file, const TableDefinition& def) {
  std::vector<std::future<Walk>> walks;
  const bool threads = def.rowCount >= kRowsWorthAThread;
  const size_t parts = walkParts(def);
  for (const RealIndexInfo& index : def.realIndexes) {
    if (!threads) {
      walks.push_back(std::async(std::launch::deferred, [&file, &def, &index] { return walkIndex(file, def, index); }));
      continue;
    }
    walks.push_back(std::async(std::launch::async, [&path, &def, &index, parts] {
      std::unique_ptr<PageFile> own;
      try {
        own = PageFile::open(path, true);
      } catch (const Error& e) {
        return Walk{{}, e.description()};
      }
      return walkIndex(*own, def, index, parts);
    }));
  }
  return walks;
}

// The rows a share of a table's scan takes at least: a thread and a file
// opened for fewer would cost about what it saves.
constexpr uint32_t kRowsWorthAShare = 10000;

// The threads to scan the table's rows in: one for a table too small for
// threads, else one per kRowsWorthAShare rows, as many as the scan's share
// of the cores beside the walks of the table's indexes.
size_t rowScanThreads(const TableDefinition& def) {
  if (def.rowCount < kRowsWorthAThread) return 1;
  return std::clamp<size_t>(def.rowCount / kRowsWorthAShare, 1, coresFor(def, true));
}

void checkIndexes(PageFile& file, const TableImpl& table, const std::vector<ExpectedSum>& sums,
                  std::vector<std::future<Walk>>& walks, std::vector<std::string>& problems) {
  const TableDefinition& def = table.definition();
  for (size_t i = 0; i < def.realIndexes.size(); ++i) {
    const RealIndexInfo& index = def.realIndexes[i];
    const std::string where = table.name() + " " + indexName(def, i);
    const BTree tree(file, index.firstPage, def.firstPage());
    const Walk walk = walks[i].get();
    if (walk.error) {
      problems.push_back(where + ": " + *walk.error);
      continue;
    }
    const StoredSum& walked = walk.sum;
    for (const std::string& row : walked.outOfOrder) problems.push_back(where + ": entries out of order at " + row);
    if (walked.agrees(sums[i], index.flags & index_flag::kUnique)) continue;
    // The entries one by one, from a second walk, which finds what the
    // first found.
    std::vector<IndexRowEntry> stored = tree.walk();
    if (!walked.outOfOrder.empty()) std::sort(stored.begin(), stored.end(), EntryOrder());
    std::vector<ExpectedEntries> expected;
    try {
      expected = scanRows(
          file, table, DecodedColumns(def, {&index, 1}), 1, [&] { return ExpectedEntries(def, index); },
          nullptr);
    } catch (const Error& e) {
      problems.push_back(where + ": " + e.description());
      continue;
    }
    compareEntries(where, index, stored, expected[0], problems);
  }
}

}  // namespace

std::vector<std::string> checkDatabase(const std::string& path) {
  std::vector<std::string> problems;
  DatabaseImpl db(PageFile::open(path, true));
  PageFile& file = db.file();
  if (file.damage()) problems.push_back(*file.damage());
  for (const std::string& name : db.tableNames(true)) {
    TableImpl* loaded = nullptr;
    std::optional<ScannedTable> rows;
    std::vector<std::future<Walk>> walks;
    try {
      loaded = &static_cast<TableImpl&>(db.table(name));
      const TableDefinition& def = loaded->definition();
      walks = startWalks(path, file, def);
      std::vector<ScannedTable> shares = scanRows(
          file, *loaded, DecodedColumns(def, def.realIndexes), rowScanThreads(def),
          [&] { return ScannedTable(def); }, &problems);
      size_t ids = 0;
      for (const ScannedTable& share : shares) ids += share.ids.size();
      rows.emplace(std::move(shares[0]));
      rows->ids.reserve(ids);
      for (size_t k = 1; k < shares.size(); ++k) rows->absorb(shares[k]);
    } catch (const Error& e) {
      problems.push_back(name + ": " + e.description());
      continue;
    }
    TableImpl& table = *loaded;
    checkIndexes(file, table, rows->sums, walks, problems);
    try {
      for (std::string& problem : checkLongValuePages(file, table.definition(), name, rows->ids))
        problems.push_back(std::move(problem));
    } catch (const Error& e) {
      problems.push_back(name + ": " + e.description());
    }
  }
  return problems;
}

}  // namespace jet
