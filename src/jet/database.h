// The engine's own interface: a Jet database file and its tables.
//
// This is the layer the SQL executor, the DAO facade, `bramlo-db` and the
// tests use. It speaks in columns, rows and indexes; pages, usage maps and
// B-trees stay below it. The application itself uses only the DAO facade
// (dao.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/error.h"
#include "jet/value.h"

namespace jet {

enum class Format : uint8_t { Jet3, Jet4 };

// Whether a flush waits for the disk (see Database::flush).
enum class Durability : uint8_t { Synced, Deferred };

// Column types with their numbers as stored in the table definition (and as
// DAO's Field.Type reports them).
enum class ColumnType : uint8_t {
  Boolean = 1,
  Byte = 2,
  Integer = 3,
  Long = 4,
  Currency = 5,
  Single = 6,
  Double = 7,
  DateTime = 8,
  Binary = 9,
  Text = 10,
  OLE = 11,
  Memo = 12,
  Guid = 15,
  Numeric = 16,
};

struct ColumnDef {
  std::string name;
  ColumnType type = ColumnType::Text;
  // Text and Binary: the maximum length in characters (Text) or bytes; other
  // types: ignored on create, reported as the stored byte size on read.
  uint16_t size = 0;
  bool autoNumber = false;       // Long: autoincrement; Guid: generated
  bool required = false;
  bool allowZeroLength = false;  // Text and Memo
  std::optional<std::string> defaultValue;  // DAO expression text, e.g. "0" or "\"N\""
  uint8_t precision = 0;  // Numeric only
  uint8_t scale = 0;      // Numeric only
};

struct IndexColumn {
  std::string column;
  bool descending = false;
};

struct IndexDef {
  std::string name;
  std::vector<IndexColumn> columns;
  bool unique = false;
  bool primary = false;
  bool ignoreNulls = false;
  bool required = false;
  bool foreign = false;  // relationship index: read, never created by us
};

// Where a row lives: data page number and row number within that page.
struct RowId {
  uint32_t page = 0;
  uint16_t row = 0;
  friend bool operator==(const RowId&, const RowId&) = default;
};

// The order in which an index range yields its rows.
enum class RowOrder : uint8_t {
  Key,       // the index's key order
  Physical,  // page, then row, for a caller to whom the order is invisible
};

// A forward cursor over rows. Rows come in the table's physical order for a
// scan and in the order asked for from an index range.
class Cursor {
 public:
  virtual ~Cursor() = default;
  // Advances to the next row; false when there is none.
  virtual bool next() = 0;
  virtual RowId rowId() const = 0;
  // All columns, in table column order. Valid until the next call to next().
  virtual const Row& row() const = 0;
  // From the next row on, next() decodes only the columns `first` lists
  // (positions in table order) and completeRow() adds those `rest` lists;
  // row() holds Null for every other column, and the `rest` columns are
  // stale until completeRow(). A reader that tests rows on a few columns
  // thus decodes the others only for the rows it keeps. Without a call,
  // next() decodes every column.
  virtual void limitColumns(const std::vector<uint16_t>& first, const std::vector<uint16_t>& rest) = 0;
  // Decodes the `rest` columns of the current row.
  virtual void completeRow() = 0;
  // The current row, for a caller that moves its values or the row itself
  // out rather than copy them: next() and completeRow() decode their
  // columns afresh.
  virtual Row& takeRow() = 0;
  // The current row's stored bytes (an overflow row's moved bytes), with
  // the bounds of every column checked by next(). Valid until the next call
  // to next().
  virtual std::span<const uint8_t> storedRow() const = 0;
};

// Decodes rows kept as their stored bytes (Cursor::storedRow,
// Table::storedRow) after their cursor and table object are gone: it holds
// its own copy of the table's row layout. A long value (memo, OLE) lies on
// pages that may change meanwhile, so it decodes none.
class StoredRowDecoder {
 public:
  virtual ~StoredRowDecoder() = default;
  // Decodes the columns `wanted` marks (a flag per table column, none of
  // them a memo or OLE column) into `out`, which holds a value per table
  // column, and leaves the others as they are. A row whose bounds a cursor
  // or read() checked decodes without error.
  virtual void decode(std::span<const uint8_t> row, Row& out, std::span<const bool> wanted) const = 0;
};

// One end of an index range: values for a prefix of the index's columns.
struct KeyBound {
  std::vector<Value> values;
  bool inclusive = true;
};

class Table;

// Many rows inserted as one: each row is stored as it comes, and every
// index takes the new keys at the end, sorted, in one pass over its tree
// (written bottom-up when the index was empty) instead of one descent per
// row. The table must not change otherwise until finish() or destruction.
class BulkInsert {
 public:
  // Without a successful finish(), takes back every row stored (best
  // effort: when the disk fails too, the first error is the one raised).
  virtual ~BulkInsert() = default;
  // Stores the row as Table::insert does. Error 3022, storing nothing, when
  // a unique index holds the row's key already or an earlier row of this
  // bulk insert took it; any other error also stores nothing.
  virtual void add(const Row& row) = 0;
  // Readies addStored() for rows of `source`, a table of a file of the same
  // format whose rows the destination reads as they are stored: the same
  // columns in the same order, laid out alike, none of them a memo, OLE or
  // autonumber column; or the source has more columns, the destination's
  // being its first ones, and each row is cut down to those. Returns the column positions whose values each row
  // given to addStored() must hold (the destination's key columns, or none
  // when the keys are made from the stored bytes), or nullopt when the rows
  // cannot be carried over so.
  virtual std::optional<std::vector<uint16_t>> carryRowsOf(const Table& source) = 0;
  // Stores a row of the table carryRowsOf() accepted as add() would store
  // its values, copying `stored`, its stored bytes as a cursor read them
  // (Cursor::storedRow); `values` is the row with at least the columns
  // carryRowsOf() named decoded. It may hold the row back while other
  // threads make its keys, and store it, or raise the error storing it
  // meets, in a later call.
  virtual void addStored(std::span<const uint8_t> stored, const Row& values) = 0;
  // Stores the rows addStored() holds back, raising the error the first of
  // them meets. A caller whose reading of the rows fails calls it before
  // raising that error, so that the rows read before are stored (and taken
  // back) as if each had been stored as it came, and an error one of them
  // meets is the one raised.
  virtual void storeHeldRows() = 0;
  // Enters the keys of the stored rows in every index. Call once, last.
  virtual void finish() = 0;
  // Rows stored so far.
  virtual size_t count() const = 0;
};

class Table {
 public:
  virtual ~Table() = default;

  virtual const std::string& name() const = 0;
  virtual const std::vector<ColumnDef>& columns() const = 0;
  virtual const std::vector<IndexDef>& indexes() const = 0;
  // Position of a column by name without regard to case, or -1.
  virtual int columnIndex(std::string_view name) const = 0;
  virtual uint32_t rowCount() const = 0;

  virtual std::unique_ptr<Cursor> scan() const = 0;
  // Rows whose key in index `indexNumber` (position in indexes()) lies
  // between the bounds; a missing bound is open. In key order, or with
  // RowOrder::Physical in page-then-row order within each batch of row ids
  // taken from the index, so that a page holding several of the rows is
  // read once per batch however the index spreads them over the file.
  virtual std::unique_ptr<Cursor> indexRange(size_t indexNumber,
                                             const std::optional<KeyBound>& low,
                                             const std::optional<KeyBound>& high,
                                             RowOrder order = RowOrder::Key) const = 0;
  virtual Row read(RowId id) const = 0;
  // The stored bytes of row `id`, copied into `buffer`; fails as read() does.
  virtual std::span<const uint8_t> storedRow(RowId id, std::vector<uint8_t>& buffer) const = 0;
  // A decoder for the stored rows of this table as it is now.
  virtual std::shared_ptr<const StoredRowDecoder> storedRowDecoder() const = 0;

  // Row changes keep every index, the usage maps, the row count and the
  // autonumber in step. A value the column cannot hold raises an Error
  // and changes nothing; so does a duplicate in a unique index (3022).
  // insert(): a Null for an autonumber column takes the next number.
  virtual RowId insert(const Row& row) = 0;
  virtual RowId update(RowId id, const Row& row) = 0;
  virtual void remove(RowId id) = 0;

  // Many inserts made as one statement (see BulkInsert).
  virtual std::unique_ptr<BulkInsert> insertMany() = 0;

  // Removes every row in one change, all or nothing, without visiting the
  // indexes row by row: the table's data pages and the long-value pages
  // its rows hold go back to the file, and every index becomes empty. The
  // autonumber counter stays where it was. Returns the rows removed; 3049
  // when the data pages hold more or fewer rows than the table counts.
  virtual uint32_t removeAll() = 0;

  // Tells this table object from every other one of the process, including
  // a later object for a table of the same name (dropped and created again,
  // or reloaded). Work bound to a table (a prepared statement) is still
  // valid only while the name finds the object with the same instance.
  uint64_t instance() const { return instance_; }

 private:
  static inline std::atomic<uint64_t> nextInstance_{1};
  uint64_t instance_ = nextInstance_++;
};

// What a repair saved of each user table of a damaged file.
struct TableRepair {
  std::string table;
  // Rows the table definition counts; nullopt when the definition itself
  // could not be read (the table is lost, and how many rows it held).
  std::optional<uint32_t> counted;
  uint32_t recovered = 0;
  // The first damage met in the table; empty when none.
  std::string damage;
  // The indexes built anew from the recovered rows instead of carried over:
  // their stored entries disagreed with the rows, or could not be compared
  // with them (the rows of a table with memo or OLE columns are inserted
  // anew). A rebuilt index loses nothing.
  std::vector<std::string> rebuiltIndexes;

  // Rows counted but not recovered.
  uint32_t lost() const { return counted && *counted > recovered ? *counted - recovered : 0; }
  bool intact() const { return counted && damage.empty() && lost() == 0; }
};

struct RepairReport {
  std::vector<TableRepair> tables;
  // Damage outside the user tables: the file's length, saved queries and
  // relationships that could not be copied.
  std::vector<std::string> damage;

  // Whether anything could not be recovered.
  bool lostAnything() const;
  // One line per user table ("Customer: 80 of 260 rows could not be
  // recovered (...)"), then one per damage outside the tables.
  std::vector<std::string> lines() const;
};

class Database {
 public:
  virtual ~Database() = default;

  // Opens an existing file. Errors: 3024 file not found, 3343 not a Jet file,
  // 3049 damaged.
  static std::unique_ptr<Database> open(const std::string& path, bool readOnly = false);
  // Creates a new empty database with the system catalog Access writes.
  // Error 3204 when the file exists.
  static std::unique_ptr<Database> create(const std::string& path, Format format);
  // Rewrites `source` into the new file `destination` (3204 when it exists),
  // through a temporary name renamed into place only when complete. A
  // damaged source is refused with 3049 and the damage, and nothing is
  // written: a page reference beyond the end of the file, a table whose
  // data pages hold fewer or more rows than its definition counts, a row
  // that cannot be read. (An index that disagrees with intact rows is
  // rebuilt from them.)
  // Durability::Deferred leaves the sync to the caller, as repair does.
  static void compact(const std::string& source, const std::string& destination,
                      Durability durability = Durability::Synced);
  // Rebuilds the file in place from what it still holds: every row that
  // can be read, with usage maps, row counts and indexes made anew. The
  // report says, table by table, what could not be recovered.
  static RepairReport repair(const std::string& path);
  // The same, into the new file `destination`, leaving `source` as it is.
  // Durability::Deferred writes the new file whole but does not wait for
  // the disk, for it or for its folder's record of it: the caller syncs it
  // (disk::syncFile) before relying on it surviving a system crash, and
  // meanwhile may read it.
  static RepairReport repair(const std::string& source, const std::string& destination,
                             Durability durability = Durability::Synced);

  virtual Format format() const = 0;
  virtual const std::string& path() const = 0;
  // Text comparison in the database's sort order (General): the one used for
  // text index keys, ORDER BY and comparisons. Returns <0, 0 or >0.
  virtual int compareText(std::string_view a, std::string_view b) const = 0;

  virtual std::vector<std::string> tableNames(bool includeSystem = false) const = 0;
  virtual bool hasTable(std::string_view name) const = 0;
  // Table by name without regard to case; error 3078 when there is none.
  virtual Table& table(std::string_view name) = 0;

  // Error 3010 when a table of that name exists.
  virtual Table& createTable(const std::string& name, const std::vector<ColumnDef>& columns) = 0;
  // Adds an index and builds it from the table's rows (3022 when a unique
  // index meets a duplicate).
  virtual void createIndex(std::string_view table, const IndexDef& index) = 0;
  virtual void dropTable(std::string_view name) = 0;

  // Writes every changed page and waits for the disk, so the changes
  // survive a system crash. Also done on destruction.
  void flush() { flush(Durability::Synced); }
  // Durability::Deferred writes the pages in the same safe order but does
  // not wait for the disk: other readers of the file see every change and a
  // crash of this process loses nothing, but a system crash may lose or
  // tear what was written since the last synced flush. For a run of
  // statements whose end is synced (flush() or closing the database).
  virtual void flush(Durability durability) = 0;
  // How a change too large for the page cache writes pages back before its
  // end: Synced (the default) waits for the journal to reach the disk
  // before a page it restores is overwritten, so the change survives a
  // system crash whole or not at all; Deferred does not wait, for a run of
  // statements that accepts Deferred flushes' trade-off anyway.
  virtual void setWriteBackDurability(Durability durability) = 0;
  // Deferred: every flush of this handle, closing included, is Deferred
  // whatever it is asked for: for a private scratch file, such as a
  // builder's working copy, that nobody relies on after a system crash.
  virtual void setDurability(Durability durability) = 0;
};

}  // namespace jet
