// Compaction: every table rewritten into a fresh file of the same version,
// rows contiguous and indexes built anew; and repair, which copies what a
// damaged file still holds the same way and counts what it could not.
//
// Rows are streamed page by page. Where the new table lays its columns out
// as the old one does, a row's stored bytes are valid as they are and are
// copied without decoding; otherwise rows are decoded and inserted. Rows
// keep their physical order, so the map from old row ids to new ones is
// monotonic: the old index's entries, read along its leaves with the row
// ids remapped, are still in index order and go straight into a B-tree
// written bottom-up, one page per level held in memory.
//
// A repair cannot take the stored entries on trust: while it salvages the
// rows it sums the entries they call for in each index (EntrySum), and
// carries an index's stored entries over only where they are in strict
// order and, those naming a salvaged row, sum the same; an index that
// disagrees is built anew from the rows.
//
// A repair spreads a large table over threads, each reading the source
// through a read-only file of its own: workers check and key the rows of
// runs of its pages ahead of the main thread, which appends them in page
// order, and its stored indexes are walked meanwhile. The main thread
// meets the rows, the damage and the errors in the order one thread would,
// so the file written and the report are the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "jet/bytes.h"
#include "jet/catalog_rows.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/index/entry_sum.h"
#include "jet/index/index_bulk_writer.h"
#include "jet/index_maintenance.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/stored_row_key.h"
#include "jet/table_impl.h"
#include "jet/tdef_writer.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"

namespace jet {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Waits until the directory holding `path` records the name just given to
// it, so that a crash afterwards finds the new file under that name.
void syncDirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error(err::kDiskIo, "Cannot open the directory of '" + path + "'.");
  const int synced = ::fsync(fd);
  ::close(fd);
  if (synced != 0) throw Error(err::kDiskIo, "Cannot sync the directory of '" + path + "'.");
}

std::string temporaryBeside(const std::string& path) {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = path + ".compact-" + std::to_string(seed() % 1000000);
    if (!exists(candidate)) return candidate;
  }
  throw Error(err::kDiskIo, "No temporary name is free beside '" + path + "'.");
}

// Copies the rows in physical order; returns where each went. Raises 3049
// when the source's pages hold another number of rows than its definition
// counts (a scan checks that itself).
RowIdMap copyRows(TableImpl& source, TableImpl& target, PageStore& store) {
  RowIdMap ids;
  if (sameRowLayout(source.definition(), target.definition())) {
    DataPageAppender appender(store, target.definition());
    forEachStoredRow(source.file(), source.definition(),
                     [&](RowId id, std::span<const uint8_t> bytes) { ids.add(id, appender.append(bytes)); });
    if (source.definition().tableType == table_type::kUser && ids.size() != source.rowCount())
      throwCorrupt(rowCountMismatch(source.rowCount(), ids.size()));
    appender.finish();
    target.mutableDefinition().rowCount = static_cast<uint32_t>(ids.size());
  } else {
    for (auto cursor = source.scan(); cursor->next();) ids.add(cursor->rowId(), target.insert(cursor->row()));
  }
  return ids;
}

// Entries read ahead of their row ids' look-ups, so that the look-ups'
// cache misses overlap (see RowIdMap).
constexpr size_t kLookAhead = 256;

// Carries the source index's entries over into `out`, each row id
// remapped, as long as they can be trusted: the tree reads along its
// leaves in strict index order and every entry names a copied row. Returns
// false at the first entry that fails, with `out` holding some of those
// before it.
bool writeStoredKeys(const TableImpl& source, size_t indexNumber, const RowIdMap& ids, IndexBulkWriter& out) {
  const RealIndexInfo& real = source.realIndexOf(indexNumber);
  std::unique_ptr<IndexRangeCursor> cursor;
  std::vector<uint8_t> keys;  // the batch's keys one after another
  std::vector<size_t> keyEnds;
  std::vector<RowId> rows;
  std::vector<std::optional<RowId>> remapped;
  IndexRowEntry previous;
  bool first = true;
  for (bool more = true; more;) {
    keys.clear();
    keyEnds.clear();
    rows.clear();
    // A source tree that cannot be read is rebuilt from the rows; errors
    // writing the new file propagate.
    try {
      if (!cursor)
        cursor = BTree(source.file(), real.firstPage, source.definition().firstPage()).range(std::nullopt, std::nullopt);
      while (rows.size() < kLookAhead && (more = cursor->next())) {
        const IndexRowEntry& e = cursor->entry();
        keys.insert(keys.end(), e.key.begin(), e.key.end());
        keyEnds.push_back(keys.size());
        rows.push_back(e.row);
      }
    } catch (const Error&) {
      return false;
    }
    remapped.resize(rows.size());
    ids.findAll(rows, remapped);
    for (size_t i = 0, start = 0; i < rows.size(); start = keyEnds[i++]) {
      const std::span<const uint8_t> key(keys.data() + start, keyEnds[i] - start);
      const std::optional<RowId>& row = remapped[i];
      if (!row || (!first && compareIndexEntries(previous.key, previous.row, key, rows[i]) >= 0)) return false;
      out.add(key, *row);
      previous.key.assign(key.begin(), key.end());
      previous.row = rows[i];
      first = false;
    }
  }
  return true;
}

// Thrown out of a walk of a stored index to end it at the first entry that
// shows the index cannot be carried over.
struct Untrusted {};

// An index's stored entries as a walk of its tree reads them, for a repair
// to carry over, in batches of kLookAhead: a large table's indexes are
// walked while its rows are salvaged, and their entries written once the
// rows' new ids are known. The walk stops at the first entry that breaks
// strict index order, or where the tree cannot be read.
struct StoredEntries {
  struct Batch {
    std::vector<uint8_t> keys;  // one after another
    std::vector<uint32_t> keyEnds;
    // As stored; once remapped, the rows' new ids, page 0 for a row that
    // was not salvaged (no row lives there).
    std::vector<RowId> rows;

    std::span<const uint8_t> key(size_t i) const {
      const size_t start = i > 0 ? keyEnds[i - 1] : 0;
      return {keys.data() + start, keyEnds[i] - start};
    }
  };
  std::vector<Batch> batches;  // full ones, and the last when the walk read to the end
  size_t count = 0;            // entries read before the walk stopped
  bool complete = false;       // the walk read every entry, in strict order
  std::optional<size_t> repeat;  // the first entry whose key is the one before it's
  EntrySum sum;                // once remapped: of the entries naming a salvaged row
};

StoredEntries walkStoredEntries(PageFile& file, const TableDefinition& def, const RealIndexInfo& real) {
  StoredEntries out;
  StoredEntries::Batch batch;
  try {
    BTree(file, real.firstPage, def.firstPage()).walk([&](std::span<const uint8_t> key, RowId row) {
      if (out.count > 0) {
        const StoredEntries::Batch& before = batch.rows.empty() ? out.batches.back() : batch;
        const std::span<const uint8_t> last = before.key(before.rows.size() - 1);
        if (compareIndexEntries(last, before.rows.back(), key, row) >= 0) throw Untrusted{};
        if (!out.repeat && std::ranges::equal(last, key)) out.repeat = out.count;
      }
      batch.keys.insert(batch.keys.end(), key.begin(), key.end());
      batch.keyEnds.push_back(static_cast<uint32_t>(batch.keys.size()));
      batch.rows.push_back(row);
      ++out.count;
      if (batch.rows.size() == kLookAhead) out.batches.push_back(std::exchange(batch, {}));
    });
    out.complete = true;
  } catch (const Untrusted&) {
  } catch (const Error&) {
    // A source tree that cannot be read is rebuilt from the rows.
  }
  if (out.complete && !batch.rows.empty()) out.batches.push_back(std::move(batch));
  return out;
}

// An index's walked entries given the rows' new ids a batch at a time,
// once every row is salvaged: in a thread of their own where the walk had
// one, while the main thread writes the batches before.
class RemappedEntries {
 public:
  // REQUIRES: `ids` holds every salvaged row, and outlives this.
  RemappedEntries(std::future<StoredEntries>& walk, const RowIdMap& ids)
      : threaded_(walk.wait_for(std::chrono::seconds(0)) != std::future_status::deferred),
        entries_(walk.get()),
        remapped_(kLookAhead) {
    // Where no thread can be started, the entries are remapped at once.
    if (threaded_) remapping_ = std::async(std::launch::async | std::launch::deferred, [this, &ids] { remap(ids); });
    if (!threaded_ || remapping_.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) remap(ids);
  }

  const StoredEntries& entries() const { return entries_; }
  // Batch `b`, once it has its rows' new ids.
  const StoredEntries::Batch& batch(size_t b) {
    waitFor(b + 1);
    return entries_.batches[b];
  }
  // Of the entries naming a salvaged row, once every batch is remapped.
  const EntrySum& sum() {
    waitFor(entries_.batches.size());
    return entries_.sum;
  }

 private:
  void waitFor(size_t batches) {
    for (size_t done; (done = done_.load(std::memory_order_acquire)) < batches;) done_.wait(done);
  }

  // Gives each batch its rows' new ids and sums the entries naming a
  // salvaged row; allocates nothing.
  void remap(const RowIdMap& ids) noexcept {
    for (StoredEntries::Batch& batch : entries_.batches) {
      const std::span<std::optional<RowId>> remapped(remapped_.data(), batch.rows.size());
      ids.findAll(batch.rows, remapped);
      for (size_t i = 0; i < batch.rows.size(); ++i) {
        if (remapped[i]) entries_.sum.add(batch.key(i), batch.rows[i]);
        batch.rows[i] = remapped[i].value_or(RowId{});
      }
      done_.fetch_add(1, std::memory_order_release);
      done_.notify_all();
    }
  }

  const bool threaded_;
  StoredEntries entries_;
  std::vector<std::optional<RowId>> remapped_;  // a batch's look-ups
  std::atomic<size_t> done_ = 0;  // batches remapped
  std::future<void> remapping_;
};

// Carries the source index's entries over into `out` for a repair, each
// row id remapped, as long as they are the entries the salvaged rows call
// for: they read in strict index order, a unique index never repeats a key,
// and the entries naming a salvaged row (those naming a row that was lost
// are left out, as a rebuild would leave them) sum as the rows' entries
// `expected` do. The output is then the tree a rebuild from the rows would
// write. Returns false when they are not, with `out` holding the entries
// of the whole batches before the first that showed it (which decides the
// pages handed back for the rebuild).
bool carryVerifiedKeys(RemappedEntries& remapped, const EntrySum& expected, bool unique, IndexBulkWriter& out) {
  const StoredEntries& stored = remapped.entries();
  const size_t trusted = unique && stored.repeat ? std::min(stored.count, *stored.repeat) : stored.count;
  const bool complete = stored.complete && trusted == stored.count;
  const size_t batches = complete ? stored.batches.size() : trusted / kLookAhead;
  for (size_t b = 0; b < batches; ++b) {
    const StoredEntries::Batch& batch = remapped.batch(b);
    for (size_t i = 0; i < batch.rows.size(); ++i)
      if (batch.rows[i].page != 0) out.add(batch.key(i), batch.rows[i]);
  }
  return complete && remapped.sum() == expected;
}

// Source pages a repair reads in one system call (256 KB of Jet4 pages).
constexpr size_t kRunPages = 64;

// A key of at most 8 bytes is all in its prefix (keyPrefix: the first 8
// bytes, most significant first, zeros past the key's end).
constexpr size_t kPrefixBytes = 8;

std::span<const uint8_t> keyFromPrefix(uint64_t prefix, size_t length, std::array<uint8_t, kPrefixBytes>& buffer) {
  for (size_t i = 0; i < kPrefixBytes; ++i) buffer[i] = static_cast<uint8_t>(prefix >> (8 * (kPrefixBytes - 1 - i)));
  return {buffer.data(), length};
}

// The key of a sorted entry, from its prefix where that holds it all:
// reading it there spares a cache miss in the key store, which entries in
// key order visit at random.
std::span<const uint8_t> keyOfEntry(const SortedIndexEntries& keys, const SortedIndexEntries::Entry& e,
                                    std::array<uint8_t, kPrefixBytes>& buffer) {
  return e.keyLength > kPrefixBytes ? keys.keyOf(e) : keyFromPrefix(e.prefix, e.keyLength, buffer);
}

// SortedIndexEntries::repeatsKey, from the prefixes where they hold the keys.
bool repeatsKey(const SortedIndexEntries& keys, size_t k) {
  const std::vector<SortedIndexEntries::Entry>& entries = keys.entries();
  const SortedIndexEntries::Entry& e = entries[k];
  const SortedIndexEntries::Entry& before = entries[k - 1];
  if (e.keyLength > kPrefixBytes || before.keyLength > kPrefixBytes) return keys.repeatsKey(k);
  return !e.anyNull && e.keyLength == before.keyLength && e.prefix == before.prefix;
}

[[noreturn]] void throwDuplicate(const IndexDef& index) {
  throw Error(err::kDuplicateKey, "The index '" + index.name + "' cannot be rebuilt: the table holds duplicate values.");
}

// The keys of one index's entries, added in ascending row order and written
// in index order. While every key has one length of at most 8 bytes and
// none holds a Null, as the keys of a number or date column do, each is
// held as its prefix with its row, and a stable radix sort of the prefixes
// puts them in index order (by key, then row: the entries of one key keep
// their ascending rows). The first key that is not so moves them all into
// a SortedIndexEntries.
class IndexKeys {
 public:
  void add(std::span<const uint8_t> key, RowId row, bool anyNull) {
    if (!general_) {
      const bool ascending = fixed_.empty() || fixed_.back().row.page < row.page ||
                             (fixed_.back().row.page == row.page && fixed_.back().row.row < row.row);
      if (!anyNull && ascending && key.size() <= kPrefixBytes && (fixed_.empty() || key.size() == length_)) {
        length_ = key.size();
        fixed_.push_back({keyPrefix(key), row});
        return;
      }
      general_.emplace();
      std::array<uint8_t, kPrefixBytes> buffer;
      for (const Fixed& f : fixed_) general_->add(keyFromPrefix(f.prefix, length_, buffer), f.row, false);
      fixed_ = {};
    }
    general_->add(key, row, anyNull);
  }

  // Raises 3022 when a unique index would hold a key twice (keys with a
  // Null aside).
  void write(const IndexDef& index, const RealIndexInfo& real, IndexBulkWriter& out) {
    const bool unique = real.flags & index_flag::kUnique;
    std::array<uint8_t, kPrefixBytes> buffer;
    if (general_) {
      general_->sort();
      const std::vector<SortedIndexEntries::Entry>& entries = general_->entries();
      for (size_t i = 0; i < entries.size(); ++i) {
        if (unique && i > 0 && repeatsKey(*general_, i)) throwDuplicate(index);
        out.add(keyOfEntry(*general_, entries[i], buffer), entries[i].row);
      }
      return;
    }
    sortFixed();
    for (size_t i = 0; i < fixed_.size(); ++i) {
      if (unique && i > 0 && fixed_[i].prefix == fixed_[i - 1].prefix) throwDuplicate(index);
      out.add(keyFromPrefix(fixed_[i].prefix, length_, buffer), fixed_[i].row);
    }
  }

 private:
  struct Fixed {
    uint64_t prefix;
    RowId row;
  };

  // Least significant key byte first, each pass stable; a byte all the
  // keys share is passed over.
  void sortFixed() {
    std::vector<Fixed> sorted(fixed_.size());
    for (size_t byte = length_; byte-- > 0;) {
      const unsigned shift = static_cast<unsigned>(8 * (kPrefixBytes - 1 - byte));
      std::array<size_t, 256> starts{};
      for (const Fixed& f : fixed_) ++starts[(f.prefix >> shift) & 0xFF];
      if (std::find(starts.begin(), starts.end(), fixed_.size()) != starts.end()) continue;
      size_t total = 0;
      for (size_t& start : starts) total += std::exchange(start, total);
      for (const Fixed& f : fixed_) sorted[starts[(f.prefix >> shift) & 0xFF]++] = f;
      fixed_.swap(sorted);
    }
  }

  std::vector<Fixed> fixed_;
  size_t length_ = 0;
  std::optional<SortedIndexEntries> general_;
};

void addKeyOfRow(Format format, const TableDefinition& def, const RealIndexInfo& real, RowId id, const Row& row,
                 IndexKeys& keys) {
  bool anyNull = false;
  const auto key = indexKeyOf(format, def, real, row, &anyNull);
  if (key) keys.add(*key, id, anyNull);
}

// The keys of the copied rows, from a scan of the target.
IndexKeys keysOfRows(const TableImpl& target, const RealIndexInfo& real) {
  IndexKeys keys;
  for (auto cursor = target.scan(); cursor->next();)
    addKeyOfRow(target.file().format(), target.definition(), real, cursor->rowId(), cursor->row(), keys);
  return keys;
}

// What a repair learns of a table while it salvages the rows, to tell which
// of the stored indexes it can carry over: where each row went and, per
// real index, the sum of the entries the salvaged rows call for there.
// Known only where the rows were copied as stored (the new ids of rows
// decoded and inserted are known only to a scan of the target).
struct SalvagedRows {
  struct IndexSum {
    const RealIndexInfo* real = nullptr;
    std::optional<StoredRowKeyMaker> maker;  // none when the index names a missing column
    EntrySum entries;
    // With a maker: the index's stored entries, walked while the rows are
    // salvaged and then given the rows' new ids (see remapWalks).
    std::future<StoredEntries> walk;
    std::unique_ptr<RemappedEntries> stored;
  };

  bool mapped = false;  // rows copied as stored, in physical order, `ids` holding each
  RowIdMap ids;
  std::vector<IndexSum> sums;          // one per real index the logical ones use
  std::vector<std::optional<size_t>> sumOf;  // per logical index; none for a foreign one
};

// Whether `from` keys a row's values as `to` does: the same columns in the
// same order and directions, and the same rule for rows without an entry.
// Column numbers may be compared since a repair carries stored entries over
// only where the rows keep their layout.
bool sameKeying(const RealIndexInfo& from, const RealIndexInfo& to) {
  if ((from.flags & index_flag::kIgnoreNulls) != (to.flags & index_flag::kIgnoreNulls) ||
      from.columns.size() != to.columns.size())
    return false;
  for (size_t i = 0; i < from.columns.size(); ++i)
    if (from.columns[i].columnNumber != to.columns[i].columnNumber ||
        from.columns[i].ascending != to.columns[i].ascending)
      return false;
  return true;
}

size_t indexPosition(const Table& table, const std::string& name) {
  const auto& indexes = table.indexes();
  for (size_t i = 0; i < indexes.size(); ++i)
    if (indexes[i].name == name) return i;
  throw Error(err::kItemNotFound, "Item not found in this collection: index '" + name + "'.");
}

// Defines each of the source's own indexes on the target and writes its
// tree from the source's stored keys (which keeps Access-written keys for
// text the engine cannot key itself) when they can be trusted, else from
// the rows. A compaction trusts them unless they break the order or name a
// row not copied; a repair (`salvaged`) only where they agree with the
// salvaged rows, naming in `report` each index it builds anew.
void copyIndexes(DatabaseImpl& to, TableImpl& source, TableImpl& target, const RowIdMap& ids, PageStore& store,
                 const SalvagedRows* salvaged, TableRepair* report) {
  for (size_t i = 0; i < source.indexes().size(); ++i) {
    const IndexDef& index = source.indexes()[i];
    if (index.foreign) continue;
    to.createIndexWithEntries(target.name(), index, {});
    const size_t position = indexPosition(target, index.name);
    const RealIndexInfo& real = target.realIndexOf(position);
    std::vector<uint32_t> pages;
    const IndexPageListener listener{[&pages](uint32_t page) { pages.push_back(page); }, {}};
    std::optional<IndexBulkWriter> writer;
    writer.emplace(store, real.firstPage, target.definition().firstPage(), listener);
    bool carried = false;
    if (!salvaged) {
      carried = writeStoredKeys(source, i, ids, *writer);
    } else if (salvaged->mapped && i < salvaged->sumOf.size() && salvaged->sumOf[i]) {
      const SalvagedRows::IndexSum& sum = salvaged->sums[*salvaged->sumOf[i]];
      carried = sum.maker && sameKeying(*sum.real, real) &&
                carryVerifiedKeys(*sum.stored, sum.entries, real.flags & index_flag::kUnique, *writer);
    }
    if (!carried) {
      if (report) report->rebuiltIndexes.push_back(index.name);
      // The pages of the abandoned tree are given back for the new one,
      // last first: they are taken again last given first, so the new
      // tree gets them in the order a tree written straight away would.
      for (auto page = pages.rbegin(); page != pages.rend(); ++page) store.release(*page);
      pages.clear();
      writer.emplace(store, real.firstPage, target.definition().firstPage(), listener);
      keysOfRows(target, real).write(index, real, *writer);
    }
    writer->finish();
    UsageMapAdditions indexPages(real.usedPagesPointer);
    for (uint32_t page : pages) indexPages.add(page);
    indexPages.write(store);
    const size_t realNumber = static_cast<size_t>(&real - target.definition().realIndexes.data());
    target.mutableDefinition().realIndexes[realNumber].rowCountStat = static_cast<uint32_t>(writer->entryCount());
  }
}

// Rewrites the definition with the counts and index statistics the copy
// leaves in memory.
void storeDefinition(PageStore& store, TableImpl& target) {
  const Layout& layout = target.file().layout();
  TableDefinition& def = target.mutableDefinition();
  std::vector<uint32_t> pages;
  const std::vector<uint8_t> joined = joinTableDefinitionPages(store, def.firstPage(), pages);
  const std::vector<LongValueColumnMaps> longValueMaps = readLongValueColumnMaps(layout, def, joined);
  writeTableDefinitionPages(store, layout, encodeTableDefinition(layout, def, longValueMaps), def.pages);
}

// The columns whose values the keys of `sums` read (the others are keyed
// from their stored bytes), a flag per column in table order; a key column
// the table lacks is left to the index's maker to report.
std::unique_ptr<bool[]> keyColumns(const TableDefinition& def, const std::vector<SalvagedRows::IndexSum>& sums) {
  std::unique_ptr<bool[]> wanted(new bool[def.columns.size()]());
  for (const SalvagedRows::IndexSum& sum : sums)
    StoredRowKeyMaker::valueColumns(def, *sum.real, {wanted.get(), def.columns.size()});
  return wanted;
}

// From this many listed pages on (a megabyte of Jet4 pages), a repair
// spreads a table's work over threads: the walks of its stored indexes and
// the salvaging of its pages, each thread reading through a file of its own
// (opened read-only, as the source is, so that it sees the same pages).
constexpr size_t kPagesWorthThreads = 256;

// Threads salvaging pages ahead of the one that appends the rows.
constexpr unsigned kMaxSalvagers = 4;

// Starts the walk of the stored index `real` of `def`: with `threads`, in a
// thread of its own; else on `file` when its entries are wanted.
std::future<StoredEntries> startWalk(PageFile& file, const TableDefinition& def, const RealIndexInfo& real,
                                     bool threads) {
  std::unique_ptr<PageFile> own = threads ? openAgain(file) : nullptr;
  if (!own)
    return std::async(std::launch::deferred, [&file, &def, &real] { return walkStoredEntries(file, def, real); });
  // Where no thread can be started, the walk is left for when its entries
  // are wanted.
  return std::async(std::launch::async | std::launch::deferred,
                    [own = std::move(own), &def, &real] { return walkStoredEntries(*own, def, real); });
}

// Readies `salvaged` for rows copied as stored: one sum for each real index
// the source's own logical indexes use, and the walk of each index that may
// be carried over started.
void prepareSums(TableImpl& source, SalvagedRows& salvaged, bool threads) {
  salvaged.mapped = true;
  salvaged.sumOf.resize(source.indexes().size());
  for (size_t i = 0; i < source.indexes().size(); ++i) {
    if (source.indexes()[i].foreign) continue;
    const RealIndexInfo* real = &source.realIndexOf(i);
    size_t at = 0;
    while (at < salvaged.sums.size() && salvaged.sums[at].real != real) ++at;
    if (at == salvaged.sums.size()) {
      SalvagedRows::IndexSum& sum = salvaged.sums.emplace_back();
      sum.real = real;
      try {
        sum.maker.emplace(source.definition(), *real);
      } catch (const Error& e) {
        // The index cannot be carried over; building it from the rows
        // meets the missing column again.
        if (e.number() != err::kDatabaseCorrupt) throw;
      }
      if (sum.maker) sum.walk = startWalk(source.file(), source.definition(), *real, threads);
    }
    salvaged.sumOf[i] = at;
  }
}

// Once every row is salvaged: gives the walked entries of each index the
// rows' new ids.
void remapWalks(SalvagedRows& salvaged) {
  for (SalvagedRows::IndexSum& sum : salvaged.sums)
    if (sum.walk.valid()) sum.stored = std::make_unique<RemappedEntries>(sum.walk, salvaged.ids);
}

// What the rows of a run of listed pages gave, kept for them to be appended
// in order: their stored bytes and ids, the key each calls for in each
// index summed, and the damage met.
struct SalvagedRun {
  struct Kept {
    RowId id;
    size_t end;  // of the row's bytes in `bytes`
  };
  struct KeyEnd {
    size_t end;  // of the key in `keys`
    bool entry;  // the row has an entry in the index
  };
  std::vector<uint8_t> bytes;
  std::vector<Kept> rows;
  std::vector<uint8_t> keys;
  std::vector<KeyEnd> keyEnds;  // for each row, one for each sum in turn
  // Rows whose key could not be made (the repair fails at the first).
  std::vector<std::pair<size_t, std::exception_ptr>> keyErrors;
  std::optional<std::string> damage;  // the run's first, met before rows[damageAt]
  size_t damageAt = 0;
  std::exception_ptr error;  // what ended the run, after its rows
};

// Reads the rows of runs of a table's listed pages, as a repair salvages
// them, through one file: pages a damaged map lists beyond the end of the
// file, pages that are not the table's, and rows that do not decode are
// named to the sink's note(); each row that decodes goes to its row(),
// with its id and stored bytes and the values decoded: those `wanted`
// marks, the others checked as a full decode checks them, or the whole row
// without `wanted`.
class PageSalvager {
 public:
  PageSalvager(PageFile& file, const TableDefinition& def, const bool* wanted)
      : file_(file), def_(def), wanted_(wanted), reader_(file, def) {
    if (wanted_) row_.assign(def.columns.size(), Value::null());
  }

  // The run is read in one system call; when that fails, a page at a time.
  template <class Sink>
  void salvageRun(std::span<const uint32_t> pages, Sink& sink) {
    const size_t pageSize = file_.layout().pageSize;
    bool read = false;
    if (pages.back() < file_.pageCount()) {
      image_.resize(pages.size() * pageSize);
      try {
        file_.readPages(pages.front(), image_);
        read = true;
      } catch (const Error& e) {
        if (e.number() != err::kDatabaseCorrupt) throw;
      }
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      if (read) {
        salvagePage(pages[i], std::span<const uint8_t>(image_).subspan(i * pageSize, pageSize), sink);
        continue;
      }
      try {
        const ByteSpan bytes = file_.read(pages[i]);
        single_.assign(bytes.begin(), bytes.end());
      } catch (const Error& e) {
        if (e.number() != err::kDatabaseCorrupt) throw;
        sink.note("page " + std::to_string(pages[i]) + ": " + e.description());
        continue;
      }
      salvagePage(pages[i], single_, sink);
    }
  }

  PageFile& file() { return file_; }

 private:
  // One listed page, its bytes in a buffer of ours (the rows' reads of
  // other pages leave it as it is).
  template <class Sink>
  void salvagePage(uint32_t page, std::span<const uint8_t> data, Sink& sink) {
    try {
      if (data[0] != page_type::kData || readU32(data, file_.layout().dataTdefPage) != def_.firstPage()) {
        sink.note("its usage map lists page " + std::to_string(page) + ", which is not one of its data pages");
        return;
      }
      const uint16_t rows = pageRowCount(file_.layout(), data);
      for (uint16_t number = 0; number < rows; ++number) {
        ByteSpan bytes;
        try {
          const RowSlot slot = readRowSlot(file_.layout(), data, number);
          if (slot.deleted) continue;
          bytes = slot.bytes;
          if (slot.overflowPointer) {
            const RowPointer target = RowPointer::decode(readU32(slot.bytes, 0));
            ByteSpan copy = readLiveRow(file_.layout(), file_.read(target.page), def_.firstPage(), target, true);
            moved_.assign(copy.begin(), copy.end());
            bytes = moved_;
          }
          if (wanted_) reader_.decode(bytes, row_, {wanted_, def_.columns.size()}, RowReader::Others::Check);
          else reader_.decode(bytes, row_);
        } catch (const Error& e) {
          if (e.number() != err::kDatabaseCorrupt) throw;
          sink.note("row " + std::to_string(number) + " of page " + std::to_string(page) + ": " + e.description());
          continue;
        }
        sink.row(RowId{page, number}, bytes, row_, reader_.places());
      }
    } catch (const Error& e) {
      if (e.number() != err::kDatabaseCorrupt) throw;
      sink.note("page " + std::to_string(page) + ": " + e.description());
    }
  }

  PageFile& file_;
  const TableDefinition& def_;
  const bool* wanted_;
  RowReader reader_;
  std::vector<uint8_t> image_, single_, moved_;
  Row row_;
};

// The key maker of each index summed, null for one without.
using KeyMakers = std::vector<const StoredRowKeyMaker*>;

// Keeps what the rows of a run give in a SalvagedRun, with their keys in
// the index of each of `makers`.
class RunSink {
 public:
  RunSink(Format format, const KeyMakers& makers, SalvagedRun& run) : format_(format), makers_(makers), run_(run) {}

  void note(const std::string& what) {
    if (run_.damage) return;
    run_.damage = what;
    run_.damageAt = run_.rows.size();
  }

  void row(RowId id, std::span<const uint8_t> bytes, const Row& values, std::span<const RowReader::Place> places) {
    run_.bytes.insert(run_.bytes.end(), bytes.begin(), bytes.end());
    run_.rows.push_back({id, run_.bytes.size()});
    size_t at = 0;
    try {
      for (; at < makers_.size(); ++at) {
        const bool entry = makers_[at] && makers_[at]->build(format_, bytes, places, values, key_);
        if (entry) run_.keys.insert(run_.keys.end(), key_.begin(), key_.end());
        run_.keyEnds.push_back({run_.keys.size(), entry});
      }
    } catch (...) {
      run_.keyErrors.emplace_back(run_.rows.size() - 1, std::current_exception());
      for (; at < makers_.size(); ++at) run_.keyEnds.push_back({run_.keys.size(), false});
    }
  }

 private:
  Format format_;
  const KeyMakers& makers_;
  SalvagedRun& run_;
  std::vector<uint8_t> key_;
};

// Salvages the runs of a table's listed pages for the main thread, which
// takes them in order. Workers, each reading through a file of its own,
// take the next run no one has taken, at most kRunsAhead ahead of the main
// thread, and keep what it gave until the main thread asks for it; without
// workers the main thread salvages each run when it asks for it. The
// workers read nothing the main thread writes meanwhile (a cache line
// written on one core and read on another slows both).
class RunSalvage {
 public:
  RunSalvage(PageFile& file, const TableDefinition& def, KeyMakers makers, const bool* wanted,
             std::vector<std::span<const uint32_t>> runs, unsigned workers)
      : makers_(std::move(makers)), runs_(std::move(runs)), own_(file, def, wanted) {
    for (unsigned i = 0; i < workers; ++i) {
      std::unique_ptr<PageFile> worker = openAgain(file);
      if (!worker) break;
      salvagers_.push_back(std::make_unique<PageSalvager>(*worker, def, wanted));
      files_.push_back(std::move(worker));
    }
    // Where no more threads can be started, those started do the work.
    try {
      for (const std::unique_ptr<PageSalvager>& salvager : salvagers_)
        threads_.emplace_back([this, &salvager] { work(*salvager); });
    } catch (const std::system_error&) {
    }
  }

  ~RunSalvage() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  RunSalvage(const RunSalvage&) = delete;
  RunSalvage& operator=(const RunSalvage&) = delete;

  size_t runCount() const { return runs_.size(); }

  // REQUIRES: called once for each run, in order.
  SalvagedRun next() {
    if (threads_.empty()) return salvage(own_, taken_++);
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<SalvagedRun>& slot = done_[taken_ % kRunsAhead];
    ready_.wait(lock, [&] { return slot.has_value(); });
    SalvagedRun run = std::move(*slot);
    slot.reset();
    ++taken_;
    lock.unlock();
    room_.notify_all();
    return run;
  }

 private:
  // Runs salvaged ahead of the main thread, waiting to be taken.
  static constexpr size_t kRunsAhead = 32;

  SalvagedRun salvage(PageSalvager& salvager, size_t number) {
    SalvagedRun run;
    RunSink sink(salvager.file().format(), makers_, run);
    try {
      salvager.salvageRun(runs_[number], sink);
    } catch (...) {
      run.error = std::current_exception();
    }
    return run;
  }

  void work(PageSalvager& salvager) {
    for (;;) {
      size_t number = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return stopping_ || claimed_ == runs_.size() || claimed_ < taken_ + kRunsAhead; });
        if (stopping_ || claimed_ == runs_.size()) return;
        number = claimed_++;
      }
      SalvagedRun run = salvage(salvager, number);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[number % kRunsAhead] = std::move(run);
      }
      ready_.notify_all();
    }
  }

  const KeyMakers makers_;
  const std::vector<std::span<const uint32_t>> runs_;
  PageSalvager own_;
  std::vector<std::unique_ptr<PageFile>> files_;
  std::vector<std::unique_ptr<PageSalvager>> salvagers_;  // one for each of files_
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::array<std::optional<SalvagedRun>, kRunsAhead> done_;  // run n in done_[n % kRunsAhead]
  size_t claimed_ = 0;  // runs handed to workers
  size_t taken_ = 0;    // runs the main thread has taken
  bool stopping_ = false;
};

// The listed pages in runs of neighbours, each read in one system call.
std::vector<std::span<const uint32_t>> runsOf(const std::vector<uint32_t>& pages) {
  std::vector<std::span<const uint32_t>> runs;
  for (size_t first = 0; first < pages.size();) {
    size_t end = first + 1;
    while (end < pages.size() && end - first < kRunPages && pages[end] == pages[end - 1] + 1) ++end;
    runs.push_back(std::span<const uint32_t>(pages).subspan(first, end - first));
    first = end;
  }
  return runs;
}

// Copies every row of the source that can still be read; `report` counts
// them and keeps the first damage met. Pages a damaged map lists beyond the
// end of the file, pages that are not the table's, and rows that do not
// decode are passed over. Rows copied as stored are checked as a full
// decode checks them but decode only the columns the indexes key, whose
// entries are summed into `salvaged` with where each row went; other rows
// are decoded whole (their long values too) and inserted.
void salvageRows(TableImpl& source, TableImpl& target, PageStore& store, TableRepair& report,
                 SalvagedRows& salvaged) {
  PageFile& file = source.file();
  const TableDefinition& def = source.definition();
  auto note = [&](const std::string& what) {
    if (report.damage.empty()) report.damage = what;
  };
  std::vector<uint32_t> pages;
  try {
    const RowPointer at = RowPointer::decode(def.usedPagesPointer);
    const std::vector<uint8_t> holder = [&] {
      ByteSpan bytes = file.read(at.page);
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    const RowSlot slot = readRowSlot(file.layout(), holder, at.row);
    size_t outside = 0;
    pages = UsageMap::decode(slot.bytes, file, &outside).pages();
    if (outside > 0)
      note("its usage map lists " + std::to_string(outside) + " page(s) beyond the end of the file");
  } catch (const Error& e) {
    note("its usage map cannot be read: " + e.description());
  }
  const bool threads = pages.size() >= kPagesWorthThreads;
  // Where the new table lays its rows out as the old one does, a row that
  // decodes is valid as stored and goes in as it is. Otherwise the decoded
  // rows go in as one bulk insert: the new table has no indexes yet, so
  // that is one change for the whole table rather than one for each row.
  if (!sameRowLayout(def, target.definition())) {
    struct Inserted {
      std::function<void(const std::string&)> note;
      BulkInsert& rows;
      uint32_t& recovered;
      void row(RowId, std::span<const uint8_t>, const Row& values, std::span<const RowReader::Place>) {
        rows.add(values);
        ++recovered;
      }
    };
    std::unique_ptr<BulkInsert> decoded = target.insertMany();
    PageSalvager salvager(file, def, nullptr);
    Inserted sink{note, *decoded, report.recovered};
    for (std::span<const uint32_t> run : runsOf(pages)) salvager.salvageRun(run, sink);
    decoded->finish();
  } else {
    DataPageAppender appender(store, target.definition());
    prepareSums(source, salvaged, threads);
    const std::unique_ptr<bool[]> wanted = keyColumns(def, salvaged.sums);
    const size_t sums = salvaged.sums.size();
    KeyMakers makers;
    for (const SalvagedRows::IndexSum& sum : salvaged.sums) makers.push_back(sum.maker ? &*sum.maker : nullptr);
    // Summed here, and into `salvaged` at the end, out of the workers' way.
    std::vector<EntrySum> entries(sums);
    const unsigned workers = threads ? std::min(kMaxSalvagers, std::max(std::thread::hardware_concurrency(), 2u) - 1)
                                     : 0;
    RunSalvage runs(file, def, std::move(makers), wanted.get(), runsOf(pages), workers);
    for (size_t n = 0; n < runs.runCount(); ++n) {
      const SalvagedRun run = runs.next();
      size_t keyError = 0;
      size_t keyStart = 0;
      for (size_t k = 0; k < run.rows.size(); ++k) {
        if (run.damage && run.damageAt == k) note(*run.damage);
        const RowId id = run.rows[k].id;
        const size_t start = k > 0 ? run.rows[k - 1].end : 0;
        const std::span<const uint8_t> bytes(run.bytes.data() + start, run.rows[k].end - start);
        const std::span<const SalvagedRun::KeyEnd> keys(run.keyEnds.data() + k * sums, sums);
        const size_t keysStart = std::exchange(keyStart, sums > 0 ? keys.back().end : keyStart);
        RowId copied;
        try {
          copied = appender.append(bytes);
        } catch (const Error& e) {
          if (e.number() != err::kDatabaseCorrupt) throw;
          note("row " + std::to_string(id.row) + " of page " + std::to_string(id.page) + ": " + e.description());
          continue;
        }
        if (salvaged.mapped) {
          try {
            salvaged.ids.add(id, copied);
          } catch (const Error&) {
            // Rows met out of order (a map listing pages so): no index
            // can be carried over.
            salvaged.mapped = false;
          }
        }
        // A key that cannot be made fails the repair, as building the
        // index from the rows would.
        while (keyError < run.keyErrors.size() && run.keyErrors[keyError].first < k) ++keyError;
        if (keyError < run.keyErrors.size() && run.keyErrors[keyError].first == k)
          std::rethrow_exception(run.keyErrors[keyError].second);
        for (size_t s = 0, from = keysStart; s < sums; from = keys[s++].end)
          if (keys[s].entry)
            entries[s].add(std::span<const uint8_t>(run.keys.data() + from, keys[s].end - from), id);
        ++report.recovered;
      }
      if (run.damage && run.damageAt == run.rows.size()) note(*run.damage);
      if (run.error) std::rethrow_exception(run.error);
    }
    appender.finish();
    target.mutableDefinition().rowCount = report.recovered;
    for (size_t s = 0; s < sums; ++s) salvaged.sums[s].entries = entries[s];
    if (salvaged.mapped) remapWalks(salvaged);
  }
  if (def.tableType == table_type::kUser && report.recovered != def.rowCount && report.damage.empty())
    note(rowCountMismatch(def.rowCount, report.recovered));
}

// Copies the table, its rows and indexes; with `salvage`, what can still be
// read of a damaged one, counted there.
void copyTable(TableImpl& source, DatabaseImpl& to, PageStore& store, TableRepair* salvage) {
  to.createTable(source.name(), source.columns());
  auto& target = static_cast<TableImpl&>(to.table(source.name()));
  RowIdMap ids;
  SalvagedRows salvaged;
  if (salvage) salvageRows(source, target, store, *salvage, salvaged);
  else ids = copyRows(source, target, store);
  copyIndexes(to, source, target, ids, store, salvage ? &salvaged : nullptr, salvage);
  TableDefinition& def = target.mutableDefinition();
  def.autonumber = std::max(def.autonumber, source.definition().autonumber);
  storeDefinition(store, target);
}

// The row of `from` laid out by the columns of `to`, matched by name; a
// column `to` lacks is dropped, one `from` lacks is Null.
Row rowByColumnNames(const Table& from, const Row& row, const Table& to) {
  Row out(to.columns().size());
  for (size_t i = 0; i < out.size(); ++i) {
    const int at = from.columnIndex(to.columns()[i].name);
    if (at >= 0) out[i] = row[static_cast<size_t>(at)];
  }
  return out;
}

// Saved queries (their catalog rows, Type 5 under "Tables", with the
// query's rows in MSysQueries keyed by the catalog Id, which is no page
// number and so stays valid) and relationships between the copied tables.
void copyQueriesAndRelationships(Database& from, Database& to) {
  constexpr int16_t kQueryType = 5;
  Table& objects = from.table("MSysObjects");
  Table& targetObjects = to.table("MSysObjects");
  const int type = objects.columnIndex("Type");
  const int parent = objects.columnIndex("ParentId");
  const int id = objects.columnIndex("Id");
  std::set<double> queryIds;
  for (auto cursor = objects.scan(); cursor->next();) {
    const Row& row = cursor->row();
    if (!row[type].isNull() && row[type].toDouble() == kQueryType && !row[parent].isNull() &&
        row[parent].toDouble() == catalog_id::kTables && !row[id].isNull()) {
      targetObjects.insert(rowByColumnNames(objects, row, targetObjects));
      queryIds.insert(row[id].toDouble());
    }
  }
  // The queries' permissions.
  if (!queryIds.empty() && from.hasTable("MSysACEs") && to.hasTable("MSysACEs")) {
    Table& aces = from.table("MSysACEs");
    Table& targetAces = to.table("MSysACEs");
    const int object = aces.columnIndex("ObjectId");
    for (auto cursor = aces.scan(); cursor->next();)
      if (object >= 0 && !cursor->row()[object].isNull() && queryIds.count(cursor->row()[object].toDouble()))
        targetAces.insert(rowByColumnNames(aces, cursor->row(), targetAces));
  }
  if (from.hasTable("MSysQueries") && to.hasTable("MSysQueries")) {
    Table& queries = from.table("MSysQueries");
    Table& targetQueries = to.table("MSysQueries");
    for (auto cursor = queries.scan(); cursor->next();)
      targetQueries.insert(rowByColumnNames(queries, cursor->row(), targetQueries));
  }
  if (from.hasTable("MSysRelationships") && to.hasTable("MSysRelationships")) {
    Table& relationships = from.table("MSysRelationships");
    Table& targetRelationships = to.table("MSysRelationships");
    const int object = relationships.columnIndex("szObject");
    const int referenced = relationships.columnIndex("szReferencedObject");
    // A relationship of a system table the new file does not have (Access's
    // navigation pane tables) is left behind with its table.
    auto copied = [&](const Value& name) { return name.isText() && to.hasTable(name.asText()); };
    for (auto cursor = relationships.scan(); cursor->next();) {
      const Row& row = cursor->row();
      if (object >= 0 && referenced >= 0 && copied(row[object]) && copied(row[referenced]))
        targetRelationships.insert(rowByColumnNames(relationships, row, targetRelationships));
    }
  }
}

// Fills the new file `temporary` from `source`. Without `report`, a
// compaction: damage in the source raises 3049 naming it, and nothing is
// kept. With it, a repair: each user table gets what can still be read of
// it, and the report says what could not.
void copyDatabase(const std::string& source, const std::string& temporary, RepairReport* report,
                  Durability durability) {
  std::unique_ptr<DatabaseImpl> from;
  if (report) {
    from = std::make_unique<DatabaseImpl>(PageFile::open(source, true));
    if (from->file().damage()) report->damage.push_back(*from->file().damage());
  } else {
    from.reset(static_cast<DatabaseImpl*>(Database::open(source, true).release()));
  }
  auto to = Database::create(temporary, from->format());
  auto& target = static_cast<DatabaseImpl&>(*to);
  // No one reads the new file before it is renamed into place, so its
  // write-backs need not wait for the disk: the final flush syncs once.
  target.file().setWriteBackDurability(Durability::Deferred);
  DirectPageStore store(target.file());
  for (const std::string& name : from->tableNames(false)) {
    if (!report) {
      auto& table = static_cast<TableImpl&>(from->table(name));
      try {
        copyTable(table, target, store, nullptr);
      } catch (const Error& e) {
        from->file().rethrowNotingDamage(e, "table '" + name + "': ");
      }
      continue;
    }
    TableRepair& saved = report->tables.emplace_back();
    saved.table = name;
    TableImpl* table = nullptr;
    try {
      table = &from->unverifiedTable(name);
    } catch (const Error& e) {
      if (e.number() != err::kDatabaseCorrupt) throw;
      saved.damage = e.description();
      continue;
    }
    saved.counted = table->rowCount();
    copyTable(*table, target, store, &saved);
  }
  if (!report) {
    copyQueriesAndRelationships(*from, *to);
  } else {
    try {
      copyQueriesAndRelationships(*from, *to);
    } catch (const Error& e) {
      if (e.number() != err::kDatabaseCorrupt) throw;
      report->damage.push_back("saved queries and relationships could not all be copied: " + e.description());
    }
  }
  // Every page goes out first and the file is then synced once, rather
  // than once for its fresh pages and again for those it had before.
  to->flush(Durability::Deferred);
  if (durability == Durability::Synced) to->flush();
  else target.file().setDurability(Durability::Deferred);  // closing, too
}

// Writes the copy under a temporary name beside `destination` and links it
// there: link() refuses an existing destination, so a file that appeared
// meanwhile is never replaced.
void copyToNewFile(const std::string& source, const std::string& destination, RepairReport* report,
                   Durability durability = Durability::Synced) {
  if (!exists(source)) throw Error(err::kFileNotFound, "Could not find file '" + source + "'.");
  if (exists(destination)) throw Error(err::kDatabaseExists, "Database '" + destination + "' already exists.");
  std::string temporary = temporaryBeside(destination);
  try {
    copyDatabase(source, temporary, report, durability);
    if (::link(temporary.c_str(), destination.c_str()) != 0) {
      if (errno == EEXIST) throw Error(err::kDatabaseExists, "Database '" + destination + "' already exists.");
      throw Error(err::kDiskIo, "Cannot create '" + destination + "'.");
    }
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
  std::remove(temporary.c_str());
  if (durability == Durability::Synced) syncDirectoryOf(destination);
}

}  // namespace

bool RepairReport::lostAnything() const {
  if (!damage.empty()) return true;
  for (const TableRepair& table : tables)
    if (!table.intact()) return true;
  return false;
}

std::vector<std::string> RepairReport::lines() const {
  std::vector<std::string> out;
  for (const TableRepair& t : tables) {
    std::string line = t.table + ": ";
    if (!t.counted) line += "lost, with all its rows";
    else if (t.lost() > 0)
      line += std::to_string(t.lost()) + " of " + std::to_string(*t.counted) + " rows could not be recovered";
    else line += "all " + std::to_string(t.recovered) + " rows recovered";
    if (!t.damage.empty()) line += " (" + t.damage + ")";
    out.push_back(std::move(line));
  }
  out.insert(out.end(), damage.begin(), damage.end());
  return out;
}

void Database::compact(const std::string& source, const std::string& destination, Durability durability) {
  try {
    copyToNewFile(source, destination, nullptr, durability);
  } catch (const Error& e) {
    if (e.number() != err::kDatabaseCorrupt) throw;
    std::string reason = e.description();
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    throw Error(e.number(), reason + ". It was not compacted; repair it instead.");
  }
}

RepairReport Database::repair(const std::string& source, const std::string& destination,
                              Durability durability) {
  RepairReport report;
  copyToNewFile(source, destination, &report, durability);
  return report;
}

RepairReport Database::repair(const std::string& path) {
  if (!exists(path)) throw Error(err::kFileNotFound, "Could not find file '" + path + "'.");
  RepairReport report;
  std::string temporary = temporaryBeside(path);
  try {
    copyDatabase(path, temporary, &report, Durability::Synced);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
      throw Error(err::kDiskIo, "Cannot replace '" + path + "' with its repaired copy.");
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
  syncDirectoryOf(path);
  return report;
}

}  // namespace jet
