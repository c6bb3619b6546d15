// The DAO facade over the engine and the SQL executor.
#include "jet/dao.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <type_traits>
#include <utility>

#include "jet/disk_io.h"
#include "jet/sql/binder.h"
#include "jet/sql/database_path.h"
#include "jet/sql/destination_cache.h"
#include "jet/sql/errors.h"
#include "jet/sql/conversion.h"
#include "jet/sql/executor.h"
#include "jet/sql/lexer.h"

namespace jet::dao {

namespace {

using sql::err::kNoCurrentRecord;
using sql::err::kObjectClosed;

Error objectClosed() { return Error(kObjectClosed, "Object invalid or no longer set."); }
Error noCurrentRecord() { return Error(kNoCurrentRecord, "No current record."); }

sql::Bindings bindingsOf(const Params& params) { return {params.positional, params.named}; }

// Rejects any Type outside kKnown with 3259. A Text field of size 0 becomes 255, and a size below
// 0 or above 255 is refused.
ColumnDef columnOf(const Field& f) {
  static constexpr int kKnown[] = {dbBoolean, dbByte, dbInteger, dbLong, dbCurrency, dbSingle,
                                   dbDouble, dbDate, dbText, dbLongBinary, dbMemo, 15, 16};
  if (std::find(std::begin(kKnown), std::end(kKnown), f.Type) == std::end(kKnown)) {
    throw Error(3259, "Invalid field data type.");
  }
  ColumnDef c;
  c.name = f.Name;
  c.type = static_cast<ColumnType>(f.Type);
  if (c.type == ColumnType::Text) {
    if (f.Size < 0 || f.Size > 255) throw Error(3125, "'" + f.Name + "' is not a valid name.");
    c.size = static_cast<uint16_t>(f.Size == 0 ? 255 : f.Size);
  }
  c.required = f.Required;
  c.allowZeroLength = f.AllowZeroLength;
  if (!f.DefaultValue.empty()) c.defaultValue = f.DefaultValue;
  return c;
}

// A leading '-' on a field name marks that column descending and is stripped, so "-Date" becomes
// column "Date", descending. A primary index is always made unique and required.
IndexDef indexOf(const Index& index) {
  if (index.Fields.empty()) {
    throw Error(3264, "No field defined--cannot append TableDef or Index.");
  }
  IndexDef def;
  def.name = index.Name;
  def.unique = index.Unique || index.Primary;
  def.primary = index.Primary;
  def.required = index.Primary;
  for (const std::string& f : index.Fields) {
    const bool descending = !f.empty() && f[0] == '-';
    def.columns.push_back(IndexColumn{descending ? f.substr(1) : f, descending});
  }
  return def;
}

// Puts the '-' back on descending index columns, so that passing the result through indexOf yields
// the same columns.
TableDef tableDefOf(const Table& t) {
  TableDef def(t.name());
  def.RecordCount = t.rowCount();
  for (const ColumnDef& c : t.columns()) {
    Field f;
    f.Name = c.name;
    f.Type = static_cast<int>(c.type);
    f.Size = c.size;
    f.DefaultValue = c.defaultValue.value_or("");
    f.AllowZeroLength = c.allowZeroLength;
    f.Required = c.required;
    def.Fields.push_back(std::move(f));
  }
  for (const IndexDef& i : t.indexes()) {
    Index index;
    index.Name = i.name;
    index.Unique = i.unique;
    index.Primary = i.primary;
    for (const IndexColumn& c : i.columns) {
      index.Fields.push_back(c.descending ? "-" + c.column : c.column);
    }
    def.Indexes.push_back(std::move(index));
  }
  return def;
}

class DatabaseImpl;

// Holds a shared_ptr to its database so the DatabaseImpl outlives it, and is listed in the owner's
// appenders_ from creation until end(), so that closing the database can end it.
class AppenderImpl final : public Appender {
 public:
  AppenderImpl(std::shared_ptr<DatabaseImpl> owner, Table& table, std::vector<size_t> columns);
  // Destroying the appender without Close ends the bulk insert unfinished.
  ~AppenderImpl() override { end(); }
  AppenderImpl(const AppenderImpl&) = delete;
  AppenderImpl& operator=(const AppenderImpl&) = delete;

  bool Append(const std::vector<Value>& values) override { return add(values); }
  // The rvalue overload passes a non-const lvalue to add, which lets add move the values or
  // convert the caller's vector where it lies.
  bool Append(std::vector<Value>&& values) override { return add(values); }
  const std::string& DropReason() const override { return dropReason_; }
  int64_t RecordsAffected() const override { return affected_; }
  void Close() override;
  // Ends the appender: a bulk insert not finished takes back every row it
  // stored. Also for closing the database under an open appender.
  void end() noexcept;

 private:
  void open() const {
    // bulk_ is null once end() has run, so every call after Close or end raises "object closed".
    if (!bulk_) throw objectClosed();
  }
  // Append, copying the values or, when they are not const, moving them.
  template <class Values>
  bool add(Values& values);

  std::shared_ptr<DatabaseImpl> owner_;
  Table& table_;
  std::vector<size_t> columns_;
  // The row handed to the bulk insert: the table's default values, the
  // appended columns overwritten by each row in place, so that their texts
  // keep their buffers from row to row.
  Row row_;
  // The columns are the table's, in table order.
  bool tableOrder_ = false;
  std::unique_ptr<BulkInsert> bulk_;
  std::string dropReason_;
  int64_t affected_ = 0;
};

class RecordsetImpl : public Recordset {
 public:
  RecordsetImpl(std::shared_ptr<DatabaseImpl> owner, sql::ResultSet rows, bool readOnly)
      : owner_(std::move(owner)), rs_(std::move(rows)), readOnly_(readOnly || !rs_.updatable) {
    // visited_ counts the rows reached so far; position 0 is current as soon as there is a row.
    if (!rs_.rows.empty()) visited_ = 1;
  }

  // pos_ stays within -1..size(): Eof at size(), Bof at -1 or when there are no rows.
  bool Eof() const override { return pos_ >= size(); }
  bool Bof() const override { return pos_ < 0 || size() == 0; }
  void MoveFirst() override { moveTo(0); }
  void MoveNext() override {
    open();
    if (Eof()) throw noCurrentRecord();
    moveTo(pos_ + 1);
  }
  void MovePrevious() override {
    open();
    if (Bof()) throw noCurrentRecord();
    moveTo(pos_ - 1);
  }
  // On an empty recordset this moves to -1, so Bof holds.
  void MoveLast() override { moveTo(size() - 1); }
  // This is the count of rows reached so far, not the total: 10 rows report 1 until the caller
  // moves further, and 10 after MoveLast.
  int64_t RecordCount() const override { return visited_; }

  int FieldCount() const override { return static_cast<int>(rs_.columns.size()); }
  std::string FieldName(int i) const override { return rs_.columns.at(checkedField(i)).name; }
  const Value& Fields(std::string_view name) const override { return Fields(fieldIndex(name)); }
  const Value& Fields(int i) const override {
    const size_t f = checkedField(i);
    // During AddNew or Edit, reads come from the edit buffer and need no current row.
    if (mode_ != Mode::None) return buffer_[f];
    if (Eof() || pos_ < 0) throw noCurrentRecord();
    return currentRow()[f];
  }
  void SwapFields(std::vector<Value>& values) override {
    open();
    if (mode_ == Mode::None && (Eof() || pos_ < 0)) throw noCurrentRecord();
    Row& row = mode_ != Mode::None ? buffer_ : currentRow();
    // The caller receives the row's old values, and the row is resized to the column count so that
    // it keeps its width whatever length the caller passed. Outside an edit, this swaps into
    // currentRow(), which may be the decoded copy rather than rs_.rows.
    row.swap(values);
    row.resize(rs_.columns.size());
  }
  void SetField(std::string_view name, Value v) override {
    // The name is looked up first, so an unknown field raises itemNotFound even when no edit is
    // open.
    const size_t f = fieldIndex(name);
    if (mode_ == Mode::None) {
      throw Error(sql::err::kUpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
    }
    buffer_[f] = std::move(v);
  }

  void AddNew() override;
  void Edit() override;
  void Update() override;
  void CancelUpdate() override {
    open();
    if (mode_ == Mode::None) {
      throw Error(sql::err::kUpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
    }
    mode_ = Mode::None;
  }
  void Close() override {
    open();
    // Once owner_ is dropped, open() raises "object closed" for every later call.
    owner_.reset();
    rs_ = {};
    decodedAt_ = kNone;
    mode_ = Mode::None;
  }

 private:
  enum class Mode { None, Add, Edit };

  int64_t size() const { return static_cast<int64_t>(rs_.rows.size()); }
  void open() const {
    if (!owner_) throw objectClosed();
  }
  void moveTo(int64_t p) {
    open();
    mode_ = Mode::None;
    // For example, moving past the end on 3 rows gives pos_ = 3 (Eof); moving before the start
    // gives -1.
    pos_ = std::clamp<int64_t>(p, -1, size());
    // visited_ only grows, so moving back never lowers RecordCount.
    if (pos_ >= 0 && pos_ < size()) visited_ = std::max(visited_, pos_ + 1);
    prefetchAhead();
  }
  // Rows are walked one after another, and a sorted query's rows lie in
  // the order they were read: the memory of the rows ahead is asked for
  // while the caller works on this one (for stored rows, the next one's
  // bytes), the values two rows on, the texts they point to one row on
  // (its values arrived a move ago).
  void prefetchAhead() const {
    // With stored rows, the stored set prefetches what comes next itself.
    if (rs_.stored) return rs_.stored->prefetch(static_cast<size_t>(pos_ + 1));
    const auto at = [this](int64_t ahead) -> const Row* {
      const int64_t p = pos_ + ahead;
      return p >= 0 && p < size() ? &rs_.rows[static_cast<size_t>(p)] : nullptr;
    };
    if (const Row* row = at(2)) {
      const auto* bytes = reinterpret_cast<const char*>(row->data());
      // Each cache line of the Value array of the row two ahead is prefetched.
      for (size_t offset = 0; offset < row->size() * sizeof(Value); offset += kCacheLine) {
        __builtin_prefetch(bytes + offset);
      }
    }
    if (const Row* row = at(1)) {
      for (const Value& v : *row) {
        // Only the text bytes of the next row are prefetched, since its Values were prefetched on
        // the previous move.
        if (v.isText()) __builtin_prefetch(v.asText().data());
      }
    }
  }
  // The row at pos_ (a valid position): a row of the query's stored rows
  // that no change replaced is decoded when first asked for.
  Row& currentRow() const {
    const auto p = static_cast<size_t>(pos_);
    // rs_.rows[p] is used when there are no stored rows, when p lies past them (rows added by
    // AddNew), or when Update replaced the row, which makes it non-empty. Otherwise the row is
    // decoded into a single cached row, so a reference taken earlier changes when another stored
    // row is read.
    if (!rs_.stored || p >= rs_.stored->size() || !rs_.rows[p].empty()) return rs_.rows[p];
    if (decodedAt_ != p) {
      rs_.stored->decode(p, decoded_);
      decodedAt_ = p;
    }
    return decoded_;
  }
  size_t checkedField(int i) const {
    open();
    // Out-of-range indexes, negative ones included, raise itemNotFound.
    if (i < 0 || static_cast<size_t>(i) >= rs_.columns.size()) throw sql::itemNotFound();
    return static_cast<size_t>(i);
  }
  size_t fieldIndex(std::string_view name) const {
    open();
    // Callers ask for every field of every row by the same few spellings:
    // each is matched against the columns once.
    for (const auto& [spelling, i] : spellings_) {
      // The cache match is exact, byte for byte, so "Name" and "NAME" are cached as two spellings
      // of the same column.
      if (spelling.size() == name.size() &&
          std::memcmp(spelling.data(), name.data(), name.size()) == 0) {
        return i;
      }
    }
    for (size_t i = 0; i < rs_.columns.size(); ++i) {
      if (sql::equalsNoCase(rs_.columns[i].name, name)) {
        // The cache stops growing at kMostSpellings entries; names beyond that are still found by
        // the scan each time.
        if (spellings_.size() < kMostSpellings) spellings_.emplace_back(name, i);
        return i;
      }
    }
    throw sql::itemNotFound();
  }
  void writable() const {
    open();
    if (readOnly_) throw Error(sql::err::kReadOnly, "Cannot update. Database or object is read-only.");
  }

  std::shared_ptr<DatabaseImpl> owner_;
  // Mutable for the rows decoded as they are read (currentRow).
  mutable sql::ResultSet rs_;
  static constexpr size_t kNone = SIZE_MAX;
  mutable Row decoded_;
  mutable size_t decodedAt_ = kNone;
  bool readOnly_;
  int64_t pos_ = 0;
  int64_t visited_ = 0;
  Mode mode_ = Mode::None;
  Row buffer_;
  static constexpr size_t kMostSpellings = 64;
  static constexpr size_t kCacheLine = 64;
  mutable std::vector<std::pair<std::string, size_t>> spellings_;
};

class DatabaseImpl : public Database {
 public:
  explicit DatabaseImpl(std::unique_ptr<jet::Database> db)
      : db_(std::move(db)), executor_(std::make_unique<sql::Executor>(*db_)) {}

  void Execute(const std::string& sql, const Params& params, int options) override {
    // The outcome is cleared first, so if execute throws, RecordsAffected and the drop details
    // read empty rather than the previous statement's.
    outcome_ = {};
    // The third argument is true unless dbFailOnError is set in options.
    outcome_ = executor().execute(sql, bindingsOf(params), (options & dbFailOnError) == 0);
  }
  int64_t RecordsAffected() const override { return outcome_.affected; }
  int64_t RecordsDropped() const override { return outcome_.dropped; }
  const std::string& DropReason() const override { return outcome_.firstDropReason; }

  std::unique_ptr<Recordset> OpenRecordset(const std::string& source, const Params& params,
                                           bool readOnly) override {
    sql::Executor& ex = executor();
    // Only a source that starts with the keyword select is run as a query; anything else is opened
    // as a table's rows.
    const bool isSql = sql::startsWithKeyword(source, "select");
    sql::ResultSet rows = isSql ? ex.query(source, bindingsOf(params), true) : ex.tableRows(source);
    // shared_from_this requires this object to be owned by a shared_ptr, as the DBEngine factories
    // make it.
    auto self = std::static_pointer_cast<DatabaseImpl>(shared_from_this());
    return std::make_unique<RecordsetImpl>(std::move(self), std::move(rows), readOnly);
  }

  std::unique_ptr<Appender> OpenAppender(const std::string& table,
                                         const std::vector<std::string>& columns) override {
    Table& t = executor().table(table);
    std::vector<size_t> positions;
    for (const std::string& name : columns) {
      // Names match in any case, and their order is kept, so each appended row's values map to
      // these positions.
      const int c = sql::findColumn(t.columns(), name);
      if (c < 0) throw sql::itemNotFound();
      positions.push_back(static_cast<size_t>(c));
    }
    auto self = std::static_pointer_cast<DatabaseImpl>(shared_from_this());
    auto appender = std::make_unique<AppenderImpl>(std::move(self), t, std::move(positions));
    // The raw pointer stays listed until the appender's end() removes it through appenderEnded.
    appenders_.push_back(appender.get());
    return appender;
  }
  void appenderEnded(AppenderImpl* appender) { std::erase(appenders_, appender); }

  std::vector<TableDef> TableDefs() const override {
    std::vector<TableDef> out;
    jet::Database& db = engineOpen();
    for (const std::string& name : db.tableNames()) out.push_back(tableDefOf(db.table(name)));
    return out;
  }
  TableDef TableDefs(std::string_view name) const override {
    jet::Database& db = engineOpen();
    for (const std::string& t : db.tableNames(true)) {
      // The name matches in any case, and the def uses the table's own spelling.
      if (sql::equalsNoCase(t, name)) return tableDefOf(db.table(t));
    }
    throw sql::itemNotFound();
  }
  void AppendTableDef(const TableDef& def) override {
    jet::Database& db = engineOpen();
    // An empty field list is refused before anything is created.
    if (def.Fields.empty()) throw Error(3264, "No field defined--cannot append TableDef or Index.");
    std::vector<ColumnDef> columns;
    for (const Field& f : def.Fields) columns.push_back(columnOf(f));
    executor().schemaChanged();
    Table& t = db.createTable(def.Name, columns);
    // Indexes are created only after the table exists, and everything is flushed once at the end.
    for (const Index& i : def.Indexes) db.createIndex(t.name(), indexOf(i));
    db.flush();
  }
  void AppendField(std::string_view, const Field&) override {
    // The open check comes first, so a closed database raises "object closed" rather than "not
    // supported".
    engineOpen();
    throw Error(sql::err::kNotSupported,
                "Operation is not supported for this type of object.");
  }
  void AppendIndex(std::string_view table, const Index& index) override {
    jet::Database& db = engineOpen();
    // This resolves the name in any case to the stored spelling, and raises itemNotFound for an
    // unknown table before the executor is told of any change.
    const TableDef def = TableDefs(table);
    executor().schemaChanged();
    db.createIndex(def.Name, indexOf(index));
    db.flush();
  }

  void Close() override {
    // Each appender's end() removes it from appenders_ through appenderEnded, which is what lets
    // the loop below run down to empty.
    engineOpen();
    // An appender still open is a statement that never finished.
    while (!appenders_.empty()) appenders_.back()->end();
    // The copies written into other files end synced, like this file; a
    // failure there is raised once this file is closed too.
    std::exception_ptr destinationError;
    try {
      executor_->closeDestinations();
    } catch (...) {
      destinationError = std::current_exception();
    }
    // The executor is built on *db_, so it is destroyed before the engine it refers to.
    executor_.reset();
    db_->flush();
    db_.reset();
    if (destinationError) std::rethrow_exception(destinationError);
  }
  jet::Database& engine() override { return engineOpen(); }

  sql::Executor& executor() {
    engineOpen();
    return *executor_;
  }

 private:
  jet::Database& engineOpen() const {
    if (!db_) throw objectClosed();
    return *db_;
  }

  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<sql::Executor> executor_;
  sql::Executor::Outcome outcome_;
  std::vector<AppenderImpl*> appenders_;
};

AppenderImpl::AppenderImpl(std::shared_ptr<DatabaseImpl> owner, Table& table,
                           std::vector<size_t> columns)
    : owner_(std::move(owner)), table_(table), columns_(std::move(columns)) {
  // The row can be used as it stands only when the listed columns are exactly 0, 1, ..., n-1 of
  // the table.
  tableOrder_ = columns_.size() == table_.columns().size();
  for (size_t i = 0; i < columns_.size() && tableOrder_; ++i) tableOrder_ = columns_[i] == i;
  sql::Executor& ex = owner_->executor();
  // row_ starts as the table's new-row defaults, which fill every column the caller does not list.
  row_ = ex.newRow(table_);
  // appendStarted must be paired with appendDone. If insertMany throws, the pairing is done here,
  // because neither end() nor the destructor will run for an object whose constructor failed.
  ex.appendStarted(table_);
  try {
    bulk_ = table_.insertMany();
  } catch (...) {
    ex.appendDone(table_);
    throw;
  }
}

template <class Values>
bool AppenderImpl::add(Values& values) {
  open();
  // A count mismatch raises without ending the appender.
  if (values.size() != columns_.size()) {
    throw Error(sql::err::kValueCountMismatch,
                "Number of query values and destination fields are not the same.");
  }
  try {
    // A row of every column in table order whose values may be changed is
    // converted where it is; any other is laid into row_.
    Row* row = &row_;
    // Only a movable row in table order is used in place: the caller's vector is converted and
    // handed to the bulk insert directly, so its contents are changed.
    if constexpr (!std::is_const_v<Values>) {
      if (tableOrder_) row = &values;
    }
    if (row == &row_) {
      for (size_t i = 0; i < columns_.size(); ++i) {
        if constexpr (std::is_const_v<Values>) {
          row_[columns_[i]] = values[i];
        } else {
          row_[columns_[i]] = std::move(values[i]);
        }
      }
    }
    const std::vector<ColumnDef>& defs = table_.columns();
    // Only the appended columns are converted; the default values in the other columns are stored
    // as newRow gave them.
    for (size_t c : columns_) sql::convertInPlace((*row)[c], defs[c]);
    bulk_->add(*row);
  } catch (const Error& e) {
    // A duplicate key drops just this row, records why, returns false and leaves the appender
    // open; any other error ends it, taking back every row stored so far.
    if (e.number() != err::kDuplicateKey) {
      end();
      throw;
    }
    dropReason_ = e.description();
    return false;
  } catch (...) {
    end();
    throw;
  }
  // Only rows the bulk insert accepted are counted.
  ++affected_;
  return true;
}

void AppenderImpl::Close() {
  open();
  try {
    // If finish fails, end() still runs, and the error is passed on.
    bulk_->finish();
  } catch (...) {
    end();
    throw;
  }
  end();
}

void AppenderImpl::end() noexcept {
  // A second call does nothing, so Close followed by the destructor, or a database Close, ends the
  // insert only once.
  if (!bulk_) return;
  bulk_.reset();
  owner_->executor().appendDone(table_);
  owner_->appenderEnded(this);
}

// The edit buffer takes the table's new-row defaults for the recordset's columns, each mapped
// through its tableColumn.
void RecordsetImpl::AddNew() {
  writable();
  const std::string& table = rs_.table;
  Table& t = owner_->executor().table(table);
  const Row defaults = owner_->executor().newRow(t);
  buffer_.clear();
  for (const sql::ResultColumn& c : rs_.columns) {
    buffer_.push_back(defaults[static_cast<size_t>(c.tableColumn)]);
  }
  mode_ = Mode::Add;
}

void RecordsetImpl::Edit() {
  writable();
  if (Eof() || pos_ < 0) throw noCurrentRecord();
  // The buffer starts as a copy of the current row, decoded if it is a stored row.
  buffer_ = currentRow();
  mode_ = Mode::Edit;
}

void RecordsetImpl::Update() {
  open();
  if (mode_ == Mode::None) {
    throw Error(sql::err::kUpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
  }
  sql::Executor& ex = owner_->executor();
  Table& t = ex.table(rs_.table);
  const bool adding = mode_ == Mode::Add;
  // The full table row starts from the defaults or from the stored row, so table columns that the
  // recordset does not show keep their values.
  Row full = adding ? ex.newRow(t) : t.read(rs_.rowIds[static_cast<size_t>(pos_)]);
  Row stored = buffer_;
  for (size_t i = 0; i < rs_.columns.size(); ++i) {
    const auto c = static_cast<size_t>(rs_.columns[i].tableColumn);
    // Each shown column is converted to its table column's type before it is written.
    full[c] = sql::convertForColumn(buffer_[i], t.columns()[c]);
  }
  if (adding) {
    const RowId id = ex.insertRow(t, full);
    // Read back so the recordset shows what was stored (autonumbers).
    const Row written = t.read(id);
    for (size_t i = 0; i < rs_.columns.size(); ++i) {
      stored[i] = written[static_cast<size_t>(rs_.columns[i].tableColumn)];
    }
    // The new row goes at the end; the position stays where it was.
    rs_.rows.push_back(std::move(stored));
    rs_.rowIds.push_back(id);
    ++visited_;
  } else {
    const auto p = static_cast<size_t>(pos_);
    // updateRow returns the row's id, which may differ from the old one; the recordset keeps the
    // returned id for later edits.
    rs_.rowIds[p] = ex.updateRow(t, rs_.rowIds[p], full);
    for (size_t i = 0; i < rs_.columns.size(); ++i) {
      stored[i] = full[static_cast<size_t>(rs_.columns[i].tableColumn)];
    }
    // The replaced row is non-empty, so currentRow returns it instead of decoding the stored
    // bytes.
    rs_.rows[p] = std::move(stored);
  }
  mode_ = Mode::None;
}

}  // namespace

// The text is wrapped in single quotes with each quote doubled, so O'Neil becomes 'O''Neil'.
std::string SqlText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::shared_ptr<Database> DBEngine::OpenDatabase(const std::string& path, bool readOnly, Durability durability) {
  std::unique_ptr<jet::Database> db = sql::openDatabaseFile(path, readOnly);
  db->setDurability(durability);
  return std::make_shared<DatabaseImpl>(std::move(db));
}

std::shared_ptr<Database> DBEngine::CreateDatabase(const std::string& path, Format format) {
  return std::make_shared<DatabaseImpl>(jet::Database::create(path, format));
}

void DBEngine::CompactDatabase(const std::string& source, const std::string& destination, Durability durability) {
  jet::Database::compact(source, destination, durability);
}

namespace {

Error repairLoss(const std::string& path, const RepairReport& report) {
  std::string text = "'" + path + "' was repaired, but not everything could be recovered:";
  for (const std::string& line : report.lines()) text += "\n" + line;
  return Error(err::kDatabaseCorrupt, text);
}

}  // namespace

void DBEngine::RepairDatabase(const std::string& path) {
  sql::DestinationCache::fileOpenedElsewhere(path);
  const RepairReport report = jet::Database::repair(path);
  if (report.lostAnything()) throw repairLoss(path, report);
}

void DBEngine::RepairDatabase(const std::string& path, const std::string& destination, Durability durability) {
  sql::DestinationCache::fileOpenedElsewhere(path);
  const RepairReport report = jet::Database::repair(path, destination, durability);
  // When nothing was lost the original file stays as it is. Otherwise the repaired copy is synced
  // if durability is deferred, renamed over the original and its directory synced, and the loss is
  // still raised.
  if (!report.lostAnything()) return;
  if (durability == Durability::Deferred) disk::syncFile(destination);
  if (std::rename(destination.c_str(), path.c_str()) != 0)
    throw Error(err::kDiskIo, "Cannot replace '" + path + "' with its repaired copy.");
  disk::syncDirectoryOf(path);
  throw repairLoss(path, report);
}

void DataControl::Refresh() {
  // The old recordset is released before the database is opened again.
  rs_.reset();
  db_ = DBEngine::OpenDatabase(DatabaseName);
  rs_ = db_->OpenRecordset(RecordSource);
}

Recordset& DataControl::recordset() {
  if (!rs_) throw objectClosed();
  return *rs_;
}

}  // namespace jet::dao
