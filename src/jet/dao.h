// DAO-shaped facade over the engine: the only database interface the
// application uses. Names follow DAO (DBEngine.OpenDatabase,
// Database.Execute, Recordset.MoveNext...) so application code reads like
// the procedures it implements.
//
// One deliberate difference: DAO's Recordset.EOF is spelled Eof() here,
// because EOF is a macro of the C library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/database.h"

namespace jet::dao {

// DAO Field.Type numbers the application uses.
inline constexpr int dbBoolean = 1;
inline constexpr int dbByte = 2;
inline constexpr int dbInteger = 3;
inline constexpr int dbLong = 4;
inline constexpr int dbCurrency = 5;
inline constexpr int dbSingle = 6;
inline constexpr int dbDouble = 7;
inline constexpr int dbDate = 8;
inline constexpr int dbText = 10;
inline constexpr int dbLongBinary = 11;
inline constexpr int dbMemo = 12;

// Database.Execute option: a row refused for a key violation fails the
// statement instead of being dropped.
inline constexpr int dbFailOnError = 128;

// Values bound to a statement: `?` markers take `positional` in order;
// a name in brackets or a bare unknown name takes the value bound to it.
struct Params {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> named;

  Params() = default;
  Params(std::initializer_list<Value> values) : positional(values) {}
  Params& bind(std::string name, Value v) {
    named.emplace_back(std::move(name), std::move(v));
    return *this;
  }
};

// `text` as a Jet SQL text literal: in single quotes, each quote inside
// doubled. Text from outside the statement (a path in an IN clause, a name
// typed by the user) goes into SQL only this way, so that a folder called
// "O'Brien" stays part of one literal and can neither break nor change the
// statement.
std::string SqlText(std::string_view text);

// A column of a table definition (TableDef.Fields, CreateField).
struct Field {
  std::string Name;
  int Type = dbText;
  int Size = 0;  // text: characters; 0 means the type's default (255 for text)
  std::string DefaultValue;  // empty: none
  bool AllowZeroLength = false;
  bool Required = false;
};

// An index of a table definition (TableDef.Indexes, CreateIndex).
struct Index {
  std::string Name;
  bool Unique = false;
  bool Primary = false;
  std::vector<std::string> Fields;  // "-Name" for a descending column
  Field CreateField(std::string name) const {
    Field f;
    f.Name = std::move(name);
    return f;
  }
};

class TableDef {
 public:
  explicit TableDef(std::string name = {}) : Name(std::move(name)) {}
  std::string Name;
  std::vector<Field> Fields;
  std::vector<Index> Indexes;
  // The rows the table holds, as its definition counts them (read only).
  int64_t RecordCount = 0;

  Field CreateField(std::string name, int type, int size = 0) const {
    Field f;
    f.Name = std::move(name);
    f.Type = type;
    f.Size = size;
    return f;
  }
  Index CreateIndex(std::string name) const {
    Index i;
    i.Name = std::move(name);
    return i;
  }
};

class Recordset;
class Appender;

class Database : public std::enable_shared_from_this<Database> {
 public:
  virtual ~Database() = default;

  // Runs an action statement. Without dbFailOnError in `options`, a row
  // refused for a key violation (a duplicate in a unique index) is dropped
  // and counted, as Jet's append and update queries do. Any other failure,
  // and with dbFailOnError a key violation too, fails the whole statement
  // with its jet::Error and leaves the table as it was.
  virtual void Execute(const std::string& sql, const Params& params = {}, int options = 0) = 0;
  // Rows written, changed or deleted by the last Execute.
  virtual int64_t RecordsAffected() const = 0;
  // Rows the last Execute dropped, and why the first of them was refused
  // (empty when none was).
  virtual int64_t RecordsDropped() const = 0;
  virtual const std::string& DropReason() const = 0;

  // A table name or SQL text. The recordset is updatable when it reads one
  // table and readOnly is false.
  virtual std::unique_ptr<Recordset> OpenRecordset(const std::string& source,
                                                   const Params& params = {},
                                                   bool readOnly = false) = 0;

  // Rows appended to `table` as one statement (see Appender): the i-th
  // value of each row goes to columns[i]. 3078 when the table is missing,
  // 3265 when a column is, 3008 when another appender is open on it.
  virtual std::unique_ptr<Appender> OpenAppender(const std::string& table,
                                                 const std::vector<std::string>& columns) = 0;

  // TableDefs: user tables in catalog order; by name (3265 when missing).
  virtual std::vector<TableDef> TableDefs() const = 0;
  virtual TableDef TableDefs(std::string_view name) const = 0;
  virtual TableDef CreateTableDef(std::string name) const { return TableDef(std::move(name)); }
  // TableDefs.Append: creates the table with its fields and indexes
  // (3010 when it exists).
  virtual void AppendTableDef(const TableDef& def) = 0;
  // TableDefs(table).Fields.Append and .Indexes.Append on an existing table.
  virtual void AppendField(std::string_view table, const Field& field) = 0;
  virtual void AppendIndex(std::string_view table, const Index& index) = 0;

  virtual void Close() = 0;
  virtual jet::Database& engine() = 0;
};

class Recordset {
 public:
  virtual ~Recordset() = default;

  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;
  virtual void MoveFirst() = 0;
  virtual void MoveNext() = 0;
  virtual void MovePrevious() = 0;
  virtual void MoveLast() = 0;
  // Rows visited so far, as DAO reports it for a dynaset; 0 when empty.
  virtual int64_t RecordCount() const = 0;

  virtual int FieldCount() const = 0;
  virtual std::string FieldName(int i) const = 0;
  // Fields(name) of the current row; 3265 when the name is unknown.
  virtual const Value& Fields(std::string_view name) const = 0;
  virtual const Value& Fields(int i) const = 0;
  // Not in DAO: exchanges the values Fields gives (the current row's, or
  // the edit buffer's during AddNew or Edit) with `values`, for a caller
  // that reads each row once and wants its values without copying them.
  // Afterwards `values` holds those FieldCount() fields, and Fields gives
  // what `values` held, cut or padded with Nulls to FieldCount() values,
  // while the recordset stays on the row (a query's row read again later
  // may show its stored values: those are decoded as rows are read).
  // 3021 when there is no current row.
  virtual void SwapFields(std::vector<Value>& values) = 0;
  // Writes a field of the edit buffer (after AddNew or Edit).
  virtual void SetField(std::string_view name, Value v) = 0;

  virtual void AddNew() = 0;
  virtual void Edit() = 0;
  virtual void Update() = 0;
  virtual void CancelUpdate() = 0;
  virtual void Close() = 0;
};

// Not a DAO object: an append query fed row by row, for copies too large
// to pay a recordset's AddNew and Update per row. Each row is stored as it
// comes, converted and completed with default values as Update does, and
// the table's indexes take the new keys at the end, sorted, in one pass
// (Close). A row that a unique index refuses (its key is in the index, or
// an earlier row of this appender took it) is not stored and the caller is
// told, so that it can count it; any other failure ends the appender.
// The statement is all or nothing: until Close succeeds, the rows count
// for nothing, and an appender destroyed without Close, or whose Close or
// Append failed, takes back every row it stored. Rows are not read back,
// so an autonumber given is not seen here; a caller who needs one uses a
// recordset. While it is open the table takes no other statement, recordset
// or schema change through this database (3008): its indexes lack the new
// rows until Close.
class Appender {
 public:
  virtual ~Appender() = default;
  // True when the row was stored; false, storing nothing, when a unique
  // index refused it (DropReason() then says why). Raises 3346 when the
  // number of values is not the number of columns, and every other
  // failure of the row.
  virtual bool Append(const std::vector<Value>& values) = 0;
  // The same, moving the values into the row instead of copying them: the
  // caller's values are left unspecified (refill them before the next row).
  virtual bool Append(std::vector<Value>&& values) = 0;
  // Why the last refused row was refused (error 3022's description).
  virtual const std::string& DropReason() const = 0;
  // Rows stored so far.
  virtual int64_t RecordsAffected() const = 0;
  // Enters the new keys in every index and ends the statement.
  virtual void Close() = 0;
};

class DBEngine {
 public:
  // A bare file name opens in the working folder.
  // Durability::Deferred opens a scratch file: its changes are written in
  // the same safe order but never waited for (see jet::Database).
  static std::shared_ptr<Database> OpenDatabase(const std::string& path, bool readOnly = false,
                                                Durability durability = Durability::Synced);
  static std::shared_ptr<Database> CreateDatabase(const std::string& path, Format format);
  // Refuses a damaged source with 3049 and the damage (see Database::compact).
  // With Durability::Deferred the new file is written whole without
  // waiting for the disk, for the caller to sync (see Database::repair).
  static void CompactDatabase(const std::string& source, const std::string& destination,
                              Durability durability = Durability::Synced);
  // Rebuilds the file in place from what it still holds; when anything
  // could not be recovered, raises 3049 afterwards listing, table by table,
  // what was lost.
  static void RepairDatabase(const std::string& path);
  // The same repair, written to the new file `destination` (3204 when it
  // exists) in the folder of `path`, which it leaves as it is. A repaired
  // file is compacted already: CompactDatabase of it would write the same
  // tables, rows and indexes, so a caller that wants both gets them from
  // this one pass. When anything could not be recovered, the repaired file
  // takes the name `path`, as RepairDatabase leaves it, and 3049 is raised
  // as RepairDatabase raises it. With Durability::Deferred the new file is
  // written whole without waiting for the disk (see Database::repair); a
  // file that takes the name `path` is synced first all the same.
  static void RepairDatabase(const std::string& path, const std::string& destination,
                             Durability durability = Durability::Synced);
};

// The data control: a record source on a database file that bound controls
// (text boxes, grids) read and edit.
class DataControl {
 public:
  std::string DatabaseName;
  std::string RecordSource;  // table name or SQL
  // (Re)opens the database and the record source; the current row is the first.
  void Refresh();
  Recordset& recordset();
  bool isOpen() const { return rs_ != nullptr; }

 private:
  std::shared_ptr<Database> db_;
  std::unique_ptr<Recordset> rs_;
};

}  // namespace jet::dao
