// Row changes of a table: insert, update and remove, keeping the data
// pages, the usage maps, the row count and the autonumber in step.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/compact_rows.h"
#include "jet/error.h"
#include "jet/index/flat_index_page.h"
#include "jet/index/index_bulk_writer.h"
#include "jet/index_maintenance.h"
#include "jet/long_value_space.h"
#include "jet/prefix_sort.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/row_writer.h"
#include "jet/stored_row_key.h"
#include "jet/table_impl.h"
#include "jet/tdef_writer.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"
#include "jet/write_transaction.h"

namespace jet {
namespace {

// A page whose free space fell below this stops being offered for inserts.
constexpr size_t kNearlyFull = 64;

std::vector<uint8_t> copyPage(PageStore& store, uint32_t page) {
  auto span = store.read(page);
  return {span.begin(), span.end()};
}

// What inserts into one table of one open file remember between rows: the
// data page the last insert used, and whether the free-space map may offer
// a page with room (no longer once a scan found none; a removed row makes
// it so again). A run of inserts thus fills the last page, then appends
// one, without reading the usage maps for every row.
struct InsertHint {
  uint32_t lastPage = 0;
  bool mapMayOffer = true;
};

InsertHint& insertHint(WriteTransaction& file, const TableDefinition& table) {
  static std::map<std::pair<uint64_t, uint32_t>, InsertHint> hints;
  return hints[{file.file().session(), table.firstPage()}];
}

bool hasRoom(WriteTransaction& file, uint32_t page, uint32_t owner, size_t size) {
  if (page == 0 || page >= file.pageCount()) return false;
  return dataPageTakes(file.layout(), file.read(page), owner, size);
}

// Whether the page is a data page of the table with too little room left
// to stay in the free-space map.
bool nearlyFull(WriteTransaction& file, uint32_t page, uint32_t owner) {
  if (page == 0 || page >= file.pageCount()) return false;
  return !dataPageTakes(file.layout(), file.read(page), owner, kNearlyFull);
}

std::vector<uint8_t> readMapRow(WriteTransaction& file, uint32_t pointer) {
  RowPointer at = RowPointer::decode(pointer);
  if (at.page == 0 || at.page >= file.pageCount()) throwCorrupt("a usage map pointer leads outside the file");
  RowSlot slot = readRowSlot(file.layout(), file.read(at.page), at.row);
  return {slot.bytes.begin(), slot.bytes.end()};
}

// A page the free-space map offers with room for `size` bytes; drops the
// nearly full pages it meets from the map.
std::optional<uint32_t> offeredPage(WriteTransaction& file, const TableDefinition& table, size_t size) {
  const uint32_t owner = table.firstPage();
  UsageMap offered = UsageMap::decode(readMapRow(file, table.freePagesPointer), file);
  for (uint32_t page : offered.pages()) {
    if (hasRoom(file, page, owner, size)) return page;
    if (nearlyFull(file, page, owner))
      setPageInUsageMap(file, file.layout(), table.freePagesPointer, page, false);
  }
  return std::nullopt;
}

// A data page of the table with room for a row of `size` bytes: the page of
// the previous insert, a page the free-space map offers, or a new page
// entered in both maps.
uint32_t pageWithRoom(WriteTransaction& file, const TableDefinition& table, size_t size) {
  const uint32_t owner = table.firstPage();
  InsertHint& hint = insertHint(file, table);
  if (hasRoom(file, hint.lastPage, owner, size)) return hint.lastPage;
  if (table.freePagesPointer != 0) {
    if (nearlyFull(file, hint.lastPage, owner))
      setPageInUsageMap(file, file.layout(), table.freePagesPointer, hint.lastPage, false);
    if (hint.mapMayOffer) {
      if (auto page = offeredPage(file, table, size)) return hint.lastPage = *page;
      hint.mapMayOffer = false;
    }
  }
  uint32_t page = file.allocate();
  std::vector<uint8_t> image(file.pageSize(), 0);
  DataPage(image, file.layout()).initialize(owner);
  file.write(page, image);
  setPageInUsageMap(file, file.layout(), table.usedPagesPointer, page, true);
  if (table.freePagesPointer != 0)
    setPageInUsageMap(file, file.layout(), table.freePagesPointer, page, true);
  return hint.lastPage = page;
}

// Places encoded row bytes on a page of the table; returns where.
RowId placeRow(WriteTransaction& file, const TableDefinition& table, std::span<const uint8_t> bytes) {
  uint32_t page = pageWithRoom(file, table, bytes.size());
  // Kept between rows: a run of inserts changes one page after another.
  thread_local std::vector<uint8_t> image;
  std::span<const uint8_t> current = file.read(page);
  image.assign(current.begin(), current.end());
  DataPage data(image, file.layout());
  auto row = data.append(bytes);
  if (!row) throw Error(err::kDatabaseCorrupt, "A data page lost its free space.");
  file.write(page, image);
  return {page, *row};
}

// Encodes the row into `out` through `encoder` (made for `table`), its
// long values stored in the table's long-value pages.
void encodeForTable(PageStore& file, RowEncoder& encoder, const TableDefinition& table, const Row& row,
                    std::vector<uint8_t>& out) {
  LongValueSpace longValues(file, table);
  encoder.encode(
      row, [&](const ColumnInfo& column, std::span<const uint8_t> data) { return longValues.store(column, data); },
      out);
}

void encodeForTable(PageStore& file, const TableDefinition& table, const Row& row,
                    std::vector<uint8_t>& out) {
  RowEncoder encoder(layoutFor(file.format()), table);
  encodeForTable(file, encoder, table, row, out);
}

// Whether the row has a memo or OLE value, which may take long-value pages.
bool holdsLongValue(const TableDefinition& table, const Row& row) {
  for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i)
    if (table.columns[i].isLongValue() && !row[i].isNull()) return true;
  return false;
}

// Whether a value of this kind reads back from a column of this type
// exactly as given.
bool storedAsGiven(ColumnType type, Value::Kind kind) {
  switch (type) {
    case ColumnType::Boolean: return kind == Value::Kind::Boolean;
    case ColumnType::Byte: return kind == Value::Kind::Byte;
    case ColumnType::Integer: return kind == Value::Kind::Integer;
    case ColumnType::Long: return kind == Value::Kind::Long;
    case ColumnType::Currency: return kind == Value::Kind::Currency;
    case ColumnType::Single: return kind == Value::Kind::Single;
    case ColumnType::Double: return kind == Value::Kind::Double;
    case ColumnType::DateTime: return kind == Value::Kind::DateTime;
    case ColumnType::Text:
    case ColumnType::Memo: return kind == Value::Kind::Text;
    default: return false;
  }
}

// What the column stores and reads back for the value, when that is not
// the value itself, so that index keys see the same kinds a reader would
// (a Long given for a Double column becomes a Double). Raises what
// encodeValue raises.
std::optional<Value> storedValue(Format format, const ColumnInfo& column, const Value& value) {
  if (value.isNull() || storedAsGiven(column.def.type, value.kind())) return std::nullopt;
  switch (column.def.type) {
    case ColumnType::Boolean:
      if (!value.isNumeric())
        throw Error(err::kDataTypeMismatch,
                    "Data type mismatch: the value does not fit column '" + column.def.name + "'.");
      return Value::boolean(value.toDouble() != 0);
    case ColumnType::Text:
    case ColumnType::Memo:
      return Value::text(decodeText(format, encodeValue(format, column, value)));
    case ColumnType::Binary:
    case ColumnType::OLE:
      // Stored as given, once the column takes it.
      encodeValue(format, column, value);
      return std::nullopt;
    default:
      return decodeFixedValue(column, encodeValue(format, column, value));
  }
}

Row canonicalRow(Format format, const TableDefinition& table, Row row) {
  row.resize(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (std::optional<Value> stored = storedValue(format, table.columns[i], row[i])) row[i] = std::move(*stored);
  return row;
}

// The row as the table stores it: each value as its column reads it back
// (storedValue), autonumber columns left Null filled, and the table's
// counter kept past every number stored. That is `given` itself when no
// value changes, otherwise a copy made in `scratch`.
const Row& completeRow(Format format, TableDefinition& table, const Row& given, Row& scratch) {
  const size_t columns = table.columns.size();
  const Row* row = &given;
  const auto own = [&]() -> Row& {
    if (row != &scratch) {
      scratch = given;
      scratch.resize(columns);
      row = &scratch;
    }
    return scratch;
  };
  if (given.size() != columns) own();
  for (size_t i = 0; i < columns; ++i) {
    const ColumnInfo& c = table.columns[i];
    if (std::optional<Value> stored = storedValue(format, c, (*row)[i])) own()[i] = std::move(*stored);
    if (c.def.type == ColumnType::Long && (c.flags & column_flag::kAutoLong)) {
      if ((*row)[i].isNull()) own()[i] = Value::longInt(static_cast<int32_t>(table.autonumber + 1));
      if ((*row)[i].isNumeric()) {
        double v = (*row)[i].toDouble();
        if (v > static_cast<double>(table.autonumber) && v <= 2147483647.0)
          table.autonumber = static_cast<uint32_t>(v);
      }
    }
  }
  return *row;
}

// Where the bytes of row `id` live now: the row itself, or the moved copy
// its overflow pointer leads to.
struct RowLocation {
  RowId home;
  std::optional<RowId> movedTo;
};

RowLocation locate(WriteTransaction& file, const TableDefinition& table, RowId id) {
  if (id.page == 0 || id.page >= file.pageCount()) throwCorrupt("row id outside the file");
  std::vector<uint8_t> image = copyPage(file, id.page);
  DataPage data(image, file.layout());
  if (image[0] != page_type::kData || data.owner() != table.firstPage() || id.row >= data.rowCount() ||
      data.isDeleted(id.row))
    throwCorrupt("row id does not name a live row of this table");
  RowLocation where{id, std::nullopt};
  if (data.isOverflowPointer(id.row)) {
    RowPointer target = RowPointer::decode(readU32(data.row(id.row), 0));
    where.movedTo = RowId{target.page, target.row};
  }
  return where;
}

void removeRowBytes(WriteTransaction& file, RowId id) {
  std::vector<uint8_t> image = copyPage(file, id.page);
  DataPage(image, file.layout()).remove(id.row);
  file.write(id.page, image);
}

void updateRow(TableImpl& target, WriteTransaction& tx, RowId id, const Row& given) {
  TableDefinition& table = target.mutableDefinition();
  RowLocation where = locate(tx, table, id);
  Row old = target.read(id);
  Row row = canonicalRow(tx.format(), table, given);
  IndexMaintenance indexes(tx, table);
  indexes.checkUnique(row, id);
  std::vector<uint8_t> bytes;
  encodeForTable(tx, table, row, bytes);

  RowId holder = where.movedTo.value_or(id);
  const std::vector<StoredLongValue> oldLongValues = longValuesOfRow(tx, table, holder);
  std::vector<uint8_t> image = copyPage(tx, holder.page);
  DataPage data(image, tx.layout());
  if (data.replace(holder.row, bytes)) {
    if (where.movedTo) data.markMovedCopy(holder.row);
    tx.write(holder.page, image);
  } else {
    // The grown row moves to another page; its home slot keeps a pointer,
    // so the row id and every index entry stay valid. The copy is written
    // before the pointer that leads to it.
    RowId copy = placeRow(tx, table, bytes);
    std::vector<uint8_t> copyImage = copyPage(tx, copy.page);
    DataPage(copyImage, tx.layout()).markMovedCopy(copy.row);
    tx.write(copy.page, copyImage);
    std::vector<uint8_t> homeImage = copyPage(tx, id.page);
    DataPage(homeImage, tx.layout()).pointTo(id.row, {copy.page, static_cast<uint8_t>(copy.row)});
    tx.write(id.page, homeImage);
    if (where.movedTo) removeRowBytes(tx, *where.movedTo);
  }
  indexes.replace(old, row, id);
  freeLongValues(tx, table, oldLongValues);
}

// Without `withIndexes`, the row has no index entries (a bulk insert
// taking back a row whose keys it had not entered yet).
void removeRow(TableImpl& target, WriteTransaction& tx, RowId id, bool withIndexes = true) {
  TableDefinition& table = target.mutableDefinition();
  RowLocation where = locate(tx, table, id);
  if (withIndexes) IndexMaintenance(tx, table).remove(target.read(id), id);
  const std::vector<StoredLongValue> oldLongValues = longValuesOfRow(tx, table, where.movedTo.value_or(id));
  if (where.movedTo) removeRowBytes(tx, *where.movedTo);
  removeRowBytes(tx, id);
  if (table.freePagesPointer != 0) {
    setPageInUsageMap(tx, tx.layout(), table.freePagesPointer, id.page, true);
    insertHint(tx, table).mapMayOffer = true;
  }
  if (table.rowCount > 0) --table.rowCount;
  writeTableCounters(tx, tx.layout(), table);
  freeLongValues(tx, table, oldLongValues);
}

// Key bytes kept for the whole of a bulk insert, in blocks that never
// move, so that the entries and the unique checks can point into them.
class KeyStore {
 public:
  // `block`: the most bytes taken at a time. Most statements keep a few
  // keys, so the first block is small and each next one twice the last:
  // a statement of one row costs no mapping of a large block.
  explicit KeyStore(size_t block = size_t{1} << 20) : block_(block) {}

  std::span<const uint8_t> keep(std::span<const uint8_t> key) {
    if (blocks_.empty() || used_ + key.size() > blockSize_) {
      const size_t next = blocks_.empty() ? std::min<size_t>(block_, 4096) : std::min(block_, blockSize_ * 2);
      blockSize_ = std::max(next, key.size());
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(blockSize_));
      used_ = 0;
    }
    uint8_t* at = blocks_.back().get() + used_;
    std::copy(key.begin(), key.end(), at);
    used_ += key.size();
    return {at, key.size()};
  }

 private:
  size_t block_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t blockSize_ = 0;
  size_t used_ = 0;
};

std::string_view asText(std::span<const uint8_t> key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

// An index entry of a bulk insert. A key of up to 16 bytes, as most keys
// are, lies in the entry itself, so that sorting millions of entries and
// writing them out in key order compares and copies numbers instead of
// reaching for key bytes scattered over the key store.
class PendingEntry {
 public:
  static constexpr size_t kInline = 16;

  // Leaves the entry unset, for arrays that a sort fills.
  PendingEntry() = default;

  // `kept`: the key's bytes in the key store, for a key longer than kInline
  // (or any key the caller keeps there anyway); may be empty otherwise.
  PendingEntry(std::span<const uint8_t> key, std::span<const uint8_t> kept, RowId row)
      : high_(keyPrefix(key)),
        low_(key.size() > 8 ? keyPrefix(key.subspan(8)) : 0),
        stored_(key.size() > kInline ? kept.data() : nullptr),
        row_(row.page << 8 | row.row),
        length_(static_cast<uint16_t>(key.size())) {}

  RowId row() const { return {row_ >> 8, static_cast<uint16_t>(row_ & 0xFF)}; }
  void setRow(RowId row) { row_ = row.page << 8 | row.row; }
  // The key's first sixteen bytes as two numbers (keyPrefix of the key and
  // of its bytes from the eighth on, zero-padded): the order below orders
  // by them first, so a radix sort on them leaves the rest to that order.
  uint64_t prefix(size_t word) const { return word == 0 ? high_ : low_; }
  // The key, from the entry or, for a long key, from the key store;
  // `buffer` holds it when it is taken from the entry.
  std::span<const uint8_t> key(std::array<uint8_t, kInline>& buffer) const {
    if (stored_) return {stored_, length_};
    for (size_t i = 0; i < 8; ++i) {
      buffer[i] = static_cast<uint8_t>(high_ >> (56 - 8 * i));
      buffer[8 + i] = static_cast<uint8_t>(low_ >> (56 - 8 * i));
    }
    return {buffer.data(), length_};
  }

  // Index order: by key, then row. Keys compare as their first 16 bytes,
  // zero-padded, do and then, when both are that short, as their lengths
  // do (a key that is a proper prefix of another sorts first); only longer
  // keys with equal first 16 bytes compare their bytes.
  friend bool operator<(const PendingEntry& a, const PendingEntry& b) {
    if (a.high_ != b.high_) return a.high_ < b.high_;
    if (a.low_ != b.low_) return a.low_ < b.low_;
    if (!a.stored_ && !b.stored_) return a.length_ != b.length_ ? a.length_ < b.length_ : a.row_ < b.row_;
    return longKeyLess(a, b);
  }

 private:
  // Kept out of line, so that the comparisons a sort makes by the million
  // inline the numbers' part.
  [[gnu::noinline]] static bool longKeyLess(const PendingEntry& a, const PendingEntry& b) {
    std::array<uint8_t, kInline> bufferA, bufferB;
    return compareIndexEntries(a.key(bufferA), a.row(), b.key(bufferB), b.row()) < 0;
  }

  uint64_t high_;
  uint64_t low_;
  const uint8_t* stored_;
  uint32_t row_;  // page << 8 | row number, as an index entry holds them
  uint16_t length_;
};

// Index entries entered per change when merging into a tree that held
// entries: in key order one change mostly touches one leaf after another.
constexpr size_t kEntriesPerChange = 512;

// From this many entries on, an index's entries are sorted in a thread of
// their own while the index before is entered; from kEntriesWorthThreads
// on, in several threads.
constexpr size_t kEntriesWorthAThread = 50000;
constexpr size_t kEntriesWorthThreads = size_t{1} << 17;

// The threads a bulk insert takes at most for one piece of work.
size_t workThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }

// Rows carried over into a table without a unique index are keyed in
// batches of this many, by threads of their own, while the statement reads
// on: at most kBatchesAhead batches wait or are keyed ahead of the one
// being filled.
constexpr size_t kRowsPerBatch = 8192;
constexpr size_t kBatchesAhead = 4;

// What the threads that key rows carried over read: a copy of the table's
// definition of their own, which the statement's writes leave alone, and
// per real index a maker of keys from stored bytes (as check keys rows).
struct RowKeying {
  RowKeying(PageStore& file, const TableDefinition& definition)
      : file(file), table(definition), wanted(std::make_unique<bool[]>(definition.columns.size())) {
    for (const RealIndexInfo& index : table.realIndexes) {
      makers.emplace_back(table, index);
      StoredRowKeyMaker::valueColumns(table, index, {wanted.get(), table.columns.size()});
    }
  }
  RowKeying(const RowKeying&) = delete;
  RowKeying& operator=(const RowKeying&) = delete;

  // Given to the row reader, which reads no long value from it: rows
  // carried over have none.
  PageStore& file;
  const TableDefinition table;
  std::vector<StoredRowKeyMaker> makers;
  std::unique_ptr<bool[]> wanted;  // the columns the makers read as values
};

// Rows carried over, held back until their keys are made.
struct HeldBatch {
  std::vector<uint8_t> bytes;  // the rows' stored bytes, one after another
  std::vector<uint32_t> ends;  // where each row's bytes end
  // Per real index the entries of the rows, each naming its row by its
  // place in the batch (as the page of its row id) until the rows are
  // stored.
  std::vector<std::vector<PendingEntry>> entries;
  // The keys too long for an entry, in blocks about what a batch of
  // longer keys takes.
  KeyStore keys{size_t{1} << 18};
  // The first row whose keys could not be made, and what that raised.
  size_t failedRow = SIZE_MAX;
  std::exception_ptr error;
  // Where the batch's rows begin among the statement's rows, once stored.
  size_t firstRow = 0;
  // The thread making the keys; last, so that it ends before the rest of
  // the batch goes.
  std::future<void> keying;

  size_t rows() const { return ends.size(); }
  std::span<const uint8_t> row(size_t r) const {
    const size_t start = r == 0 ? 0 : ends[r - 1];
    return {bytes.data() + start, ends[r] - start};
  }
};

// Makes the entries of the batch's rows, up to the first row whose keys
// cannot be made.
void keyRows(const RowKeying& keying, HeldBatch& batch) {
  const Format format = keying.file.format();
  const RowReader reader(keying.file, keying.table);
  const std::span<const bool> wanted{keying.wanted.get(), keying.table.columns.size()};
  Row values(keying.table.columns.size());
  std::vector<uint8_t> key;
  batch.entries.resize(keying.makers.size());
  for (std::vector<PendingEntry>& entries : batch.entries) entries.reserve(batch.rows());
  for (size_t r = 0; r < batch.rows(); ++r) {
    try {
      const std::span<const uint8_t> row = batch.row(r);
      reader.decode(row, values, wanted, RowReader::Others::Check);
      for (size_t i = 0; i < keying.makers.size(); ++i) {
        if (!keying.makers[i].build(format, row, reader.places(), values, key)) continue;
        const std::span<const uint8_t> kept =
            key.size() > PendingEntry::kInline ? batch.keys.keep(key) : std::span<const uint8_t>{};
        batch.entries[i].emplace_back(key, kept, RowId{static_cast<uint32_t>(r), 0});
      }
    } catch (...) {
      batch.failedRow = r;
      batch.error = std::current_exception();
      return;
    }
  }
}

class TableBulkInsert final : public BulkInsert {
 public:
  explicit TableBulkInsert(TableImpl& target);
  ~TableBulkInsert() override;
  void add(const Row& row) override;
  std::optional<std::vector<uint16_t>> carryRowsOf(const Table& source) override;
  void addStored(std::span<const uint8_t> stored, const Row& values) override;
  void storeHeldRows() override;
  void finish() override;
  size_t count() const override { return rows_.size(); }

 private:
  struct PendingIndex {
    PendingIndex(const TableDefinition& table, const RealIndexInfo& index)
        : keys(table, index), unique((index.flags & index_flag::kUnique) != 0) {}

    IndexKeyMaker keys;
    bool unique = false;
    // The tree held no entry and is a single leaf: the new entries are
    // written bottom-up over it.
    bool empty = false;
    // The entries of the rows add() and addStored() key themselves (rows
    // keyed in other threads keep theirs in their batch).
    std::vector<PendingEntry> entries;
    // Once sorted, every new entry in index order: in the place the entries
    // were gathered in, or in `ordered` when sorted out of it.
    std::unique_ptr<PendingEntry[]> ordered;
    std::span<const PendingEntry> sorted;
    // Keys without a Null the new rows took in a unique index.
    std::unordered_set<std::string_view> taken;
    // Entries (in sorted order) already in the tree.
    size_t entered = 0;
    // The key of the row being added, whether it has one, and whether it
    // takes it in the unique index (a key without a Null).
    std::vector<uint8_t> key;
    bool keyed = false;
    bool claims = false;
  };

  // Stores the complete row: its bytes are encoded_ already when `stored`,
  // else they are encoded from it.
  void store(const Row& row, bool stored);
  // Places the row's bytes (encoded_ once it returns, encoded unless
  // `stored`); says where, and whether the row is on the page not yet
  // written.
  std::pair<RowId, bool> place(const Row& row, bool stored);
  // The same for stored row bytes.
  std::pair<RowId, bool> placeStored(std::span<const uint8_t> bytes);
  // The source row's stored bytes as the destination stores them: `stored`
  // itself, or cut down to the destination's columns when it has fewer.
  std::span<const uint8_t> carried(std::span<const uint8_t> stored);
  // Holds a row of the source back, its stored bytes copied, to be keyed
  // in another thread and stored once its keys are made.
  void hold(std::span<const uint8_t> stored);
  // Stores the rows of the oldest held batch, once its keys are made.
  void storeOldestHeld();
  // Drops the rows held, once no thread keys them any more.
  void dropHeld() noexcept;
  void writeUnwrittenPage();
  // Gives the entries of rows keyed in other threads the ids their rows
  // were stored under.
  void nameStoredRows();
  // Sorts the entries of index `index` into index order (PendingIndex::sorted).
  void sortEntries(size_t index);
  // Enters the sorted entries of index `index` into its tree.
  void enter(size_t index);
  void takeBack() noexcept;

  TableImpl& target_;
  // Set when the destination has fewer columns than the source, laid out
  // as its first ones: where each column of a source row lies, found as a
  // scan checks the row's bounds, so that the row can be cut down without
  // decoding its values.
  struct Trimming {
    Trimming(PageStore& store, const TableDefinition& source)
        : reader(store, source),
          scratch(source.columns.size()),
          none(std::make_unique<bool[]>(source.columns.size())) {}
    RowReader reader;
    Row scratch;
    std::unique_ptr<bool[]> none;  // no value wanted: the bounds alone
    std::vector<uint8_t> bytes;
  };
  std::unique_ptr<Trimming> trimming_;
  KeyStore keys_;
  std::vector<PendingIndex> indexes_;
  std::vector<RowId> rows_;
  bool finished_ = false;
  // Kept from row to row, so that adding a row allocates nothing of its own.
  Row completed_;
  RowEncoder encoder_;
  std::vector<uint8_t> encoded_;
  // The data page rows go on, kept here while they fill it and written
  // once, when the next row needs another page or the statement ends,
  // rather than once a row. Its rows are the last `unwrittenRows_` of
  // rows_; takeBack() drops them with the image.
  uint32_t page_ = 0;  // 0: none
  std::vector<uint8_t> image_;
  size_t unwrittenRows_ = 0;
  // Set when addStored() holds rows back to key them in other threads:
  // the batches held, oldest first, and those stored, which keep their
  // entries and key bytes to the end.
  std::unique_ptr<const RowKeying> keying_;
  std::deque<std::unique_ptr<HeldBatch>> held_;
  std::vector<std::unique_ptr<HeldBatch>> keyed_;
  // The row places of batches stored, for the batches to come.
  struct RowPlaces {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ends;
  };
  std::vector<RowPlaces> spare_;
};

bool emptyLeaf(PageFile& file, const TableDefinition& table, const RealIndexInfo& index) {
  if (index.firstPage == 0 || index.firstPage >= file.pageCount()) return false;
  if (file.read(index.firstPage)[0] != page_type::kIndexLeaf) return false;
  return !indexTree(file, table, index).range(std::nullopt, std::nullopt)->next();
}

TableBulkInsert::TableBulkInsert(TableImpl& target)
    : target_(target), encoder_(layoutFor(target.file().format()), target.definition()) {
  const TableDefinition& table = target.definition();
  indexes_.reserve(table.realIndexes.size());
  for (const RealIndexInfo& index : table.realIndexes) {
    indexes_.emplace_back(table, index);
    indexes_.back().empty = emptyLeaf(target.file(), table, index);
  }
}

TableBulkInsert::~TableBulkInsert() {
  if (!finished_) takeBack();
}

void TableBulkInsert::add(const Row& given) {
  storeHeldRows();
  TableDefinition& table = target_.mutableDefinition();
  const uint32_t autonumber = table.autonumber;
  try {
    store(completeRow(target_.file().format(), table, given, completed_), false);
  } catch (...) {
    table.autonumber = autonumber;
    throw;
  }
}

std::optional<std::vector<uint16_t>> TableBulkInsert::carryRowsOf(const Table& source) {
  const auto* from = dynamic_cast<const TableImpl*>(&source);
  const TableDefinition& table = target_.definition();
  if (!from || from->file().format() != target_.file().format()) return std::nullopt;
  const bool whole = sameRowLayout(from->definition(), table);
  if (!whole && !leadingRowLayout(from->definition(), table)) return std::nullopt;
  for (const ColumnInfo& c : table.columns)
    if (c.flags & (column_flag::kAutoLong | column_flag::kAutoGuid)) return std::nullopt;
  if (!whole) trimming_ = std::make_unique<Trimming>(from->file(), from->definition());
  // At most every row of the source comes: room for them, taken at once,
  // spares the copies and the memory of growing by halves. Room not filled
  // is only reserved, never touched; a count past any plausible table (a
  // damaged definition) reserves no more than that.
  const size_t most = std::min<size_t>(from->definition().rowCount, size_t{1} << 23);
  rows_.reserve(rows_.size() + most);
  // Without a unique index no key can refuse a row, so a row's keys need
  // only be made before it is stored: from its stored bytes, in other
  // threads, while the statement reads on. The rows then need no column
  // decoded.
  const bool anyUnique =
      std::any_of(indexes_.begin(), indexes_.end(), [](const PendingIndex& pending) { return pending.unique; });
  if (!indexes_.empty() && !anyUnique) {
    keying_ = std::make_unique<const RowKeying>(target_.file(), table);
    return std::vector<uint16_t>{};
  }
  std::vector<uint16_t> keyColumns;
  for (const RealIndexInfo& index : table.realIndexes)
    for (const RealIndexColumn& key : index.columns)
      for (size_t c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].number == key.columnNumber) keyColumns.push_back(static_cast<uint16_t>(c));
  std::sort(keyColumns.begin(), keyColumns.end());
  keyColumns.erase(std::unique(keyColumns.begin(), keyColumns.end()), keyColumns.end());
  for (PendingIndex& pending : indexes_) pending.entries.reserve(pending.entries.size() + most);
  return keyColumns;
}

void TableBulkInsert::addStored(std::span<const uint8_t> stored, const Row& values) {
  if (keying_) return hold(stored);
  const std::span<const uint8_t> bytes = carried(stored);
  encoded_.assign(bytes.begin(), bytes.end());
  store(values, true);
}

std::span<const uint8_t> TableBulkInsert::carried(std::span<const uint8_t> stored) {
  if (!trimming_) return stored;
  Trimming& t = *trimming_;
  t.reader.decode(stored, t.scratch, std::span<const bool>(t.none.get(), t.scratch.size()), RowReader::Others::Check);
  encoder_.encodeStored(stored, t.reader.places(), t.bytes);
  return t.bytes;
}

void TableBulkInsert::hold(std::span<const uint8_t> stored) {
  if (held_.empty() || held_.back()->keying.valid()) {
    held_.push_back(std::make_unique<HeldBatch>());
    HeldBatch& batch = *held_.back();
    // The places of a batch stored before, which hold a batch's rows
    // without growing, take no fresh memory.
    if (!spare_.empty()) {
      batch.bytes = std::move(spare_.back().bytes);
      batch.ends = std::move(spare_.back().ends);
      spare_.pop_back();
    }
    batch.ends.reserve(kRowsPerBatch);
  }
  HeldBatch& batch = *held_.back();
  const std::span<const uint8_t> bytes = carried(stored);
  batch.bytes.insert(batch.bytes.end(), bytes.begin(), bytes.end());
  batch.ends.push_back(static_cast<uint32_t>(batch.bytes.size()));
  if (batch.rows() < kRowsPerBatch) return;
  batch.keying = std::async(std::launch::async, [&keying = *keying_, &batch] { keyRows(keying, batch); });
  if (held_.size() > kBatchesAhead) storeOldestHeld();
}

void TableBulkInsert::storeOldestHeld() {
  HeldBatch& batch = *held_.front();
  TableDefinition& table = target_.mutableDefinition();
  try {
    if (batch.keying.valid()) batch.keying.get();
    else keyRows(*keying_, batch);
    batch.firstRow = rows_.size();
    // Row by row as store() would: a row whose keys could not be made
    // fails the statement once the rows before it are stored.
    for (size_t r = 0; r < batch.rows(); ++r) {
      if (r == batch.failedRow) std::rethrow_exception(batch.error);
      const auto [id, unwritten] = placeStored(batch.row(r));
      ++table.rowCount;
      rows_.push_back(id);
      if (unwritten) ++unwrittenRows_;
    }
  } catch (...) {
    // The rows after the failing one are never stored.
    dropHeld();
    throw;
  }
  batch.bytes.clear();
  batch.ends.clear();
  spare_.push_back({std::move(batch.bytes), std::move(batch.ends)});
  keyed_.push_back(std::move(held_.front()));
  held_.pop_front();
}

void TableBulkInsert::dropHeld() noexcept {
  for (const std::unique_ptr<HeldBatch>& batch : held_)
    if (batch->keying.valid()) batch->keying.wait();
  held_.clear();
}

void TableBulkInsert::storeHeldRows() {
  // The last batch, not full yet, is keyed in a thread of its own while
  // those before it are stored; a statement of one batch keys it here.
  if (held_.size() > 1 && !held_.back()->keying.valid())
    held_.back()->keying = std::async(std::launch::async, [&keying = *keying_, &batch = *held_.back()] {
      keyRows(keying, batch);
    });
  while (!held_.empty()) storeOldestHeld();
}

void TableBulkInsert::store(const Row& row, bool stored) {
  TableDefinition& table = target_.mutableDefinition();
  PageFile& file = target_.file();
  const uint32_t rowCount = table.rowCount;
  try {
    for (size_t i = 0; i < indexes_.size(); ++i) {
      PendingIndex& pending = indexes_[i];
      bool anyNull = false;
      pending.keyed = pending.keys.build(file.format(), row, pending.key, &anyNull);
      // Jet lets a unique index hold any number of keys with a Null in them.
      pending.claims = pending.keyed && pending.unique && !anyNull;
      if (!pending.claims) continue;
      if (pending.taken.contains(asText(pending.key)) ||
          (!pending.empty && indexTree(file, table, table.realIndexes[i]).containsKey(pending.key)))
        throw duplicateKeyError(table, i);
    }
    // The row count and autonumber reach the table definition page once,
    // in finish(), or row by row as takeBack() removes the rows: until then
    // the statement is not done, and a crash before the next flush leaves
    // the file as that flush did.
    const auto [id, unwritten] = place(row, stored);
    ++table.rowCount;
    rows_.push_back(id);
    if (unwritten) ++unwrittenRows_;
    for (PendingIndex& pending : indexes_) {
      if (!pending.keyed) continue;
      // The key store keeps the keys a unique index remembers as taken and
      // those too long for an entry to hold.
      const bool keep = pending.claims || pending.key.size() > PendingEntry::kInline;
      const std::span<const uint8_t> kept = keep ? keys_.keep(pending.key) : std::span<const uint8_t>{};
      pending.entries.emplace_back(pending.key, kept, id);
      if (pending.claims) pending.taken.insert(asText(kept));
    }
  } catch (...) {
    table.rowCount = rowCount;
    throw;
  }
}

std::pair<RowId, bool> TableBulkInsert::place(const Row& row, bool stored) {
  TableDefinition& table = target_.mutableDefinition();
  PageFile& file = target_.file();
  if (!stored && holdsLongValue(table, row)) {
    // Its long values are stored in the same change as the row, which goes
    // through the file like any insert.
    writeUnwrittenPage();
    page_ = 0;
    WriteTransaction tx(file);
    encodeForTable(tx, encoder_, table, row, encoded_);
    const RowId id = placeRow(tx, table, encoded_);
    tx.commit();
    return {id, false};
  }
  if (!stored) encodeForTable(file, encoder_, table, row, encoded_);
  return placeStored(encoded_);
}

std::pair<RowId, bool> TableBulkInsert::placeStored(std::span<const uint8_t> bytes) {
  const TableDefinition& table = target_.definition();
  PageFile& file = target_.file();
  // The row goes where placeRow would put it: on the page the last row
  // went to while that has room, else through placeRow itself, in the
  // change that may take a new page, so that no page is ever left without
  // a row.
  if (page_ != 0 && dataPageTakes(file.layout(), image_, table.firstPage(), bytes.size())) {
    const std::optional<uint16_t> slot = DataPage(image_, file.layout()).append(bytes);
    if (!slot) throw Error(err::kDatabaseCorrupt, "A data page lost its free space.");
    return {{page_, *slot}, true};
  }
  writeUnwrittenPage();
  WriteTransaction tx(file);
  const RowId id = placeRow(tx, table, bytes);
  tx.commit();
  const std::span<const uint8_t> current = file.read(id.page);
  image_.assign(current.begin(), current.end());
  page_ = id.page;
  return {id, false};
}

void TableBulkInsert::writeUnwrittenPage() {
  if (unwrittenRows_ == 0) return;
  WriteTransaction tx(target_.file());
  tx.write(page_, image_);
  tx.commit();
  unwrittenRows_ = 0;
}

void TableBulkInsert::nameStoredRows() {
  std::atomic<size_t> next{0};
  runInThreads(rows_.size() >= kEntriesWorthThreads ? workThreads() : 1, [&](size_t) {
    for (size_t b; (b = next++) < keyed_.size();) {
      HeldBatch& batch = *keyed_[b];
      for (std::vector<PendingEntry>& entries : batch.entries)
        for (PendingEntry& e : entries) e.setRow(rows_[batch.firstRow + e.row().page]);
    }
  });
}

void TableBulkInsert::sortEntries(size_t i) {
  PendingIndex& pending = indexes_[i];
  std::vector<std::vector<PendingEntry>*> parts;
  if (keying_) {
    for (const std::unique_ptr<HeldBatch>& batch : keyed_) parts.push_back(&batch->entries[i]);
  } else {
    parts.push_back(&pending.entries);
  }
  size_t total = 0;
  for (const std::vector<PendingEntry>* part : parts) total += part->size();
  const auto prefix = [](const PendingEntry& e, size_t word) { return e.prefix(word); };
  if (parts.size() == 1 && total < kEntriesWorthThreads) {
    std::vector<PendingEntry>& entries = *parts.front();
    sortByPrefix(entries.data(), entries.data() + entries.size(), 2, prefix, std::less<PendingEntry>());
    pending.sorted = entries;
    return;
  }
  std::vector<std::span<const PendingEntry>> spans;
  for (const std::vector<PendingEntry>* part : parts) spans.emplace_back(*part);
  pending.ordered = std::make_unique_for_overwrite<PendingEntry[]>(total);
  sortByPrefixInto<PendingEntry>(spans, pending.ordered.get(), 2, prefix, std::less<PendingEntry>(),
                                 total < kEntriesWorthThreads ? 1 : workThreads());
  pending.sorted = {pending.ordered.get(), total};
  // Sorted out of them: the places the entries were gathered in go.
  for (std::vector<PendingEntry>* part : parts) *part = {};
}

void TableBulkInsert::enter(size_t i) {
  PendingIndex& pending = indexes_[i];
  const std::span<const PendingEntry> entries = pending.sorted;
  pending.taken.clear();
  const TableDefinition& table = target_.definition();
  const RealIndexInfo& index = table.realIndexes[i];
  PageFile& file = target_.file();
  if (pending.empty && !entries.empty()) {
    WriteTransaction tx(file);
    UsageMapAdditions pages(index.usedPagesPointer);
    IndexPageListener listener{[&pages](uint32_t page) { pages.add(page); }, {}};
    IndexBulkWriter writer(tx, index.firstPage, table.firstPage(), std::move(listener));
    std::array<uint8_t, PendingEntry::kInline> buffer;
    for (const PendingEntry& e : entries) writer.add(e.key(buffer), e.row());
    writer.finish();
    if (index.usedPagesPointer != 0) pages.write(tx);
    tx.commit();
    pending.entered = entries.size();
    return;
  }
  while (pending.entered < entries.size()) {
    const size_t end = std::min(entries.size(), pending.entered + kEntriesPerChange);
    WriteTransaction tx(file);
    BTree tree = indexTree(tx, table, index);
    std::array<uint8_t, PendingEntry::kInline> buffer;
    for (size_t e = pending.entered; e < end; ++e) tree.insert(entries[e].key(buffer), entries[e].row(), false);
    tx.commit();
    pending.entered = end;
  }
}

void TableBulkInsert::finish() {
  try {
    storeHeldRows();
    writeUnwrittenPage();
    if (!rows_.empty()) {
      WriteTransaction tx(target_.file());
      writeTableCounters(tx, tx.layout(), target_.definition());
      tx.commit();
    }
    if (keying_) nameStoredRows();
    // Each index after the first is sorted while the one before it is
    // entered.
    if (!indexes_.empty()) sortEntries(0);
    for (size_t i = 0; i < indexes_.size(); ++i) {
      std::future<void> next;
      if (i + 1 < indexes_.size()) {
        const size_t entries = keying_ ? rows_.size() : indexes_[i + 1].entries.size();
        next = std::async(entries >= kEntriesWorthAThread ? std::launch::async : std::launch::deferred,
                          [this, i] { sortEntries(i + 1); });
      }
      enter(i);
      if (next.valid()) next.get();
    }
  } catch (...) {
    takeBack();
    finished_ = true;
    throw;
  }
  finished_ = true;
}

void TableBulkInsert::takeBack() noexcept {
  dropHeld();
  // The rows on the page not yet written never reached the file.
  rows_.resize(rows_.size() - unwrittenRows_);
  target_.mutableDefinition().rowCount -= static_cast<uint32_t>(unwrittenRows_);
  unwrittenRows_ = 0;
  page_ = 0;
  try {
    const TableDefinition& table = target_.definition();
    for (size_t i = 0; i < indexes_.size(); ++i) {
      PendingIndex& pending = indexes_[i];
      std::array<uint8_t, PendingEntry::kInline> buffer;
      for (size_t e = 0; e < pending.entered; ++e) {
        WriteTransaction tx(target_.file());
        indexTree(tx, table, table.realIndexes[i]).remove(pending.sorted[e].key(buffer), pending.sorted[e].row());
        tx.commit();
      }
      pending.entered = 0;
    }
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
      TableDefinition& definition = target_.mutableDefinition();
      const TableDefinition before = definition;
      try {
        WriteTransaction tx(target_.file());
        removeRow(target_, tx, *it, false);
        tx.commit();
      } catch (...) {
        definition = before;
        throw;
      }
    }
    rows_.clear();
  } catch (...) {
    // The disk is failing: the statement's own error is the one to report.
  }
}

}  // namespace

std::unique_ptr<BulkInsert> TableImpl::insertMany() { return std::make_unique<TableBulkInsert>(*this); }

RowId TableImpl::insert(const Row& given) {
  TableDefinition& table = definition_;
  // An insert changes only the counters; a failed one puts them back.
  const uint32_t rowCount = table.rowCount, autonumber = table.autonumber;
  try {
    WriteTransaction tx(file_);
    Row scratch;
    const Row& row = completeRow(file_.format(), table, given, scratch);
    IndexMaintenance indexes(tx, table);
    std::vector<uint8_t> bytes;
    encodeForTable(tx, table, row, bytes);
    RowId id = placeRow(tx, table, bytes);
    indexes.add(row, id);
    ++table.rowCount;
    writeTableCounters(tx, file_.layout(), table);
    tx.commit();
    ++changes_;
    return id;
  } catch (...) {
    table.rowCount = rowCount;
    table.autonumber = autonumber;
    throw;
  }
}

RowId TableImpl::update(RowId id, const Row& given) {
  TableDefinition& table = definition_;
  const TableDefinition before = table;
  try {
    WriteTransaction tx(file_);
    updateRow(*this, tx, id, given);
    tx.commit();
    ++changes_;
  } catch (...) {
    table = before;
    throw;
  }
  return id;
}

void TableImpl::remove(RowId id) {
  TableDefinition& table = definition_;
  const TableDefinition before = table;
  try {
    WriteTransaction tx(file_);
    removeRow(*this, tx, id);
    tx.commit();
    ++changes_;
  } catch (...) {
    table = before;
    throw;
  }
}

}  // namespace jet
