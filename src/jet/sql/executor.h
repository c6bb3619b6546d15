// Runs Jet SQL statements against one open database.
//
// SELECT reads one table (WHERE, ORDER BY, Count); INSERT INTO [IN 'file']
// ... SELECT / VALUES, UPDATE, DELETE, CREATE TABLE and CREATE INDEX change
// it. Rows are reached through an index range when the condition allows
// (planner.h), through the look-up cache for repeated equality look-ups on
// unindexed columns (lookup_cache.h), otherwise by a scan.
//
// Applications run the same few statement texts many times with new
// parameter values (a look-up per item, a copy per customer), so a SELECT
// is parsed, bound and checked once per text and kept until the schema of
// its table changes; an action statement is parsed once per text; a
// database named by INSERT INTO ... IN stays open between statements
// (destination_cache.h).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/database.h"
#include "jet/sql/binder.h"
#include "jet/sql/destination_cache.h"
#include "jet/sql/lookup_cache.h"

namespace jet::sql {

// One output column of a query.
struct ResultColumn {
  std::string name;
  int tableColumn = -1;  // position in the source table, -1 when computed
};

// The rows of a query kept as their stored bytes, in result order, each
// decoded only when it is read. A long value (memo, OLE) and a computed
// output are worked out as the row is read (before a sort), while the
// file's pages are those the row was read from; the other outputs come from the kept bytes, whose
// every column's bounds the read checked, so decoding them cannot fail.
// Memory: the rows' bytes, not their values.
class StoredRows {
 public:
  size_t size() const { return order_.size(); }
  // The output columns of row `i` (in result order) into `out`.
  void decode(size_t i, Row& out) const;
  // Asks for the memory of row `i`'s bytes ahead of decode(i).
  void prefetch(size_t i) const;

 private:
  friend class Executor;
  std::span<const uint8_t> bytesOf(uint32_t read) const {
    return {bytes_.data() + starts_[read], starts_[read + 1] - starts_[read]};
  }

  // How a statement's rows decode, worked out once per prepared statement.
  struct Shape {
    std::shared_ptr<const StoredRowDecoder> decoder;
    // Per output column: the table column it decodes from the bytes, or -1
    // for one taken from `early_`.
    std::vector<int> sources;
    std::vector<bool> movable;        // the source is no other output's
    std::unique_ptr<bool[]> wanted;   // the table columns `sources` names
    size_t tableColumns = 0;
    size_t earlyPerRow = 0;
  };

  std::shared_ptr<const Shape> shape_;
  std::vector<uint8_t> bytes_;     // every row's bytes, in read order
  std::vector<uint32_t> starts_;   // where each row's bytes start, and one past the last
  std::vector<uint32_t> order_;    // result position -> read position
  std::vector<Value> early_;  // the values worked out before the sort, row by row in read order
  mutable Row scratch_;  // a row in table order
};

// The rows of a query, in result order.
struct ResultSet {
  std::string table;  // source table name as the database spells it
  std::vector<ResultColumn> columns;
  // With `stored`, its rows come first, each an empty row here until a
  // reader puts a changed row in its place; rows added later follow.
  std::vector<Row> rows;
  std::vector<RowId> rowIds;  // source row of each result row
  std::unique_ptr<StoredRows> stored;
  // Every output column is a column of the table (no aggregate, nothing
  // computed), so a row can be written back.
  bool updatable = false;
};

class Executor {
 public:
  explicit Executor(Database& db);
  ~Executor();

  // A SELECT statement's rows. Other statements raise 3219 (invalid
  // operation). With `stored`, the rows may come as ResultSet::stored, for
  // a reader that decodes each as it visits it; a row that cannot be read
  // fails the query all the same.
  ResultSet query(const std::string& sql, const Bindings& bindings, bool stored = false);
  // Every row of a table in its stored order, updatable.
  ResultSet tableRows(const std::string& table);
  // What an action statement did.
  struct Outcome {
    int64_t affected = 0;  // rows written, changed or deleted
    // Rows read but not written because Jet refuses them without failing
    // the statement (key violations), and the refusal of the first one.
    int64_t dropped = 0;
    std::string firstDropReason;
  };
  // Runs an action statement. With `dropKeyViolations`, a row refused for a
  // key violation (a duplicate in a unique index) is dropped and counted,
  // as Jet's append and update queries do; without it the statement fails.
  // Any failure of a row fails the whole statement, and the rows it had
  // already written or changed are taken back first, so the table is left
  // as it was. A SELECT raises 3065.
  Outcome execute(const std::string& sql, const Bindings& bindings, bool dropKeyViolations);

  // Row changes made outside statements (recordset edits), so that cached
  // look-ups see them.
  RowId insertRow(Table& table, const Row& row);
  RowId updateRow(Table& table, RowId id, const Row& row);
  // A row for the table with every column at its default value (Null
  // when it has none), as AddNew and INSERT start from. Worked out once
  // per table object and column count: AddNew runs it for every row.
  Row newRow(const Table& table) const;
  // Brackets the life of an appender on the table (dao::Appender): in
  // between, every statement, recordset and schema change that reaches the
  // table raises 3008, since its indexes lack the rows appended so far.
  // appendStarted raises 3008 too when an appender holds the table already.
  void appendStarted(const Table& table);
  void appendDone(const Table& table);
  // Table by name without regard to case; 3078 naming it when missing.
  Table& table(const std::string& name);
  Database& database() { return db_; }
  // Forgets every prepared statement; for schema changes made outside
  // statements (TableDefs.Append, Indexes.Append).
  void schemaChanged();
  // Syncs and closes the databases kept open for INSERT INTO ... IN
  // (DestinationCache::closeAll); for closing the database.
  void closeDestinations() { destinations_.closeAll(); }

 private:
  using RowSink = std::function<void(Row&& output, RowId source)>;
  struct PreparedSelect;

  // The statement a text parses to, parsed once per text: the copy a run
  // binds (action statements repeat as SELECTs do: a copy per customer).
  Statement parsedStatement(const std::string& sql);
  std::unique_ptr<PreparedSelect> prepare(SelectStatement& s);
  PreparedSelect& preparedQuery(const std::string& sql);
  bool stillBound(const PreparedSelect& p);
  // Rows a query without ORDER BY reads through an index come in
  // `unsortedOrder`: key order where the caller shows the order (SELECT),
  // stored order where it does not (INSERT ... SELECT). Sorted queries
  // read in key order; aggregates in stored order.
  void run(PreparedSelect& p, RowOrder unsortedOrder, const RowSink& sink);
  // Visits the rows that meet the condition, decoded in the columns the
  // statement reads (Null in the others). `visit` may move values out.
  // With `keeping`, only the columns a query kept as stored rows reads as
  // it reads the rows (PreparedSelect::storedColumns). `stored` is the
  // row's stored bytes: always with `keeping` or from a cursor; without
  // `keeping`, a row the lookup cache finds comes with none.
  using MatchVisitor = std::function<void(RowId, Row&, std::span<const uint8_t> stored)>;
  void forEachMatch(PreparedSelect& p, RowOrder order, const MatchVisitor& visit, bool keeping = false);
  // A query's rows as StoredRows into `rs`; false, doing nothing, when no
  // output would be decoded late.
  bool keepStored(PreparedSelect& p, ResultSet& rs);
  Outcome insert(InsertStatement& s, const Bindings& bindings, bool dropKeyViolations);
  Outcome insertInto(Database& destination, InsertStatement& s, const Bindings& bindings,
                     bool dropKeyViolations);
  Outcome update(UpdateStatement& s, const Bindings& bindings, bool dropKeyViolations);
  int64_t remove(DeleteStatement& s, const Bindings& bindings);
  // 3008 while an appender holds the table.
  void refuseWhileAppending(const Table& table) const;

  Database& db_;
  LookupCache cache_;
  // Texts with their values written in would grow these caches without
  // end; the texts that repeat are back soon after a fresh start.
  static constexpr size_t kMostPrepared = 256;
  std::unordered_map<std::string, std::unique_ptr<PreparedSelect>> prepared_;
  std::unordered_map<std::string, Statement> parsed_;
  DestinationCache destinations_;
  std::vector<const Table*> appending_;
  struct Defaults {
    uint64_t tableInstance = 0;
    size_t columnCount = 0;
    Row row;
  };
  mutable std::vector<Defaults> defaults_;
};

}  // namespace jet::sql
