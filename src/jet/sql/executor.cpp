#include "jet/sql/executor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>
#include <unordered_map>

#include "jet/index/collation.h"
#include "jet/index_maintenance.h"
#include "jet/sql/conversion.h"
#include "jet/sql/destination_cache.h"
#include "jet/sql/errors.h"
#include "jet/sql/evaluator.h"
#include "jet/sql/lexer.h"
#include "jet/sql/parser.h"
#include "jet/sql/planner.h"

namespace jet::sql {

namespace {

// The refusals Jet's append and update queries count and skip instead of
// failing: its warning names type conversion failures (the field is set to
// Null and the row kept; see convertForColumn), key violations, lock
// violations and validation rule violations. This engine has no record
// locks and enforces no validation rules, so a key violation (a duplicate
// in a unique index) is the one refusal that drops a row. Everything else,
// above all a limit of this engine, fails the statement.
bool isKeyViolation(const Error& e) { return e.number() == jet::err::kDuplicateKey; }

// Counts a dropped row, keeping the reason of the first.
void countDrop(Executor::Outcome& outcome, const Error& e) {
  if (outcome.dropped++ == 0) outcome.firstDropReason = e.description();
}

TextCompare collationOf(Database& db) {
  return [&db](std::string_view a, std::string_view b) { return db.compareText(a, b); };
}

Table& findTable(Database& db, const std::string& name) {
  if (!db.hasTable(name)) throw tableNotFound(name);
  return db.table(name);
}

}  // namespace

namespace {

// Values of the columns an INSERT leaves out: each column's default value
// expression when it has a constant one, otherwise Null.
Row defaultRow(const std::vector<ColumnDef>& columns) {
  Row row(columns.size());
  const std::vector<Value> noParameters;
  const Evaluator ev([](std::string_view a, std::string_view b) { return a.compare(b); },
                     noParameters);
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnDef& c = columns[i];
    if (!c.defaultValue || c.defaultValue->empty() || c.autoNumber) continue;
    try {
      ExprPtr e = parseExpression(*c.defaultValue);
      if (isConstant(*e) && !containsParameter(*e)) {
        row[i] = convertForColumn(ev.evaluate(*e, Row{}), c);
      }
    } catch (const Error&) {
      // A default Jet evaluates itself (Date(), for one) is left to the
      // engine: the column stays Null here.
    }
  }
  return row;
}

}  // namespace

namespace {

// An ORDER BY value made ready for the many comparisons of a sort: text
// also as its sort-order key (kept in a buffer shared by all keys), a
// number also as a double and, for Currency, its scaled integer. Two keys
// compare as compareForSort compares their values; values of different
// classes (text and a number) go through it.
struct SortKey {
  enum class Class : uint8_t { Null, Number, Text, Other };
  Class cls = Class::Null;
  bool currency = false;
  uint32_t textStart = 0;
  uint32_t textSize = 0;
  int64_t scaled = 0;
  double number = 0;
  Value value;
};

SortKey sortKeyOf(Value v, Format format, std::vector<uint8_t>& textKeys) {
  SortKey key;
  if (v.isNull()) return key;
  if (v.isText()) {
    key.cls = SortKey::Class::Text;
    key.textStart = static_cast<uint32_t>(textKeys.size());
    appendTextSortKey(v.asText(), format, textKeys);
    key.textSize = static_cast<uint32_t>(textKeys.size() - key.textStart);
  } else if (v.isNumeric()) {
    key.cls = SortKey::Class::Number;
    key.number = v.toDouble();
    key.currency = v.kind() == Value::Kind::Currency;
    if (key.currency) key.scaled = v.asCurrency().scaled;
  } else {
    key.cls = SortKey::Class::Other;
  }
  key.value = std::move(v);
  return key;
}

int compareSortKeys(const SortKey& a, const SortKey& b, const std::vector<uint8_t>& textKeys,
                    const TextCompare& compare) {
  using Class = SortKey::Class;
  if (a.cls == Class::Null || b.cls == Class::Null) {
    return (a.cls == Class::Null ? 0 : 1) - (b.cls == Class::Null ? 0 : 1);
  }
  if (a.cls == Class::Number && b.cls == Class::Number) {
    if (a.currency && b.currency) return a.scaled < b.scaled ? -1 : (a.scaled > b.scaled ? 1 : 0);
    const double d = a.number - b.number;
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  if (a.cls == Class::Text && b.cls == Class::Text) {
    // Sort keys are unsigned bytes compared in order, the shorter first on a tie.
    const int c = std::memcmp(textKeys.data() + a.textStart, textKeys.data() + b.textStart,
                              std::min(a.textSize, b.textSize));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.textSize < b.textSize ? -1 : (a.textSize > b.textSize ? 1 : 0);
  }
  return compareForSort(a.value, b.value, compare);
}

// Whether every value of a column of this type is Null, a text or a
// number, the values whose order bytes can carry.
bool keyedAsBytes(ColumnType type) {
  return type != ColumnType::Binary && type != ColumnType::OLE && type != ColumnType::Guid;
}

// The ORDER BY keys of the rows of one query, and their sort.
//
// The leading keys that are table columns of a type keyedAsBytes are
// written, for all rows, into one buffer, each row's keys as bytes that
// compare (unsigned, in order) as the rows sort: per key a byte that puts
// Null first, then for a number 8 bytes that order as its value (Currency
// as its scaled integer, the others as a double), for a text its sort-order
// key with each zero byte written 00 FF and ended by 00 00, so that a text
// sorts before every longer one it begins; a descending key has its bytes
// inverted. Rows are sorted 8 of those bytes at a time, taken as one
// number, so that a comparison is one of numbers and each row's bytes are
// read once per 8 rather than once per comparison. The keys from the first other one on (computed,
// binary) keep their values as SortKeys and compare as compareForSort does.
class RowSort {
 public:
  RowSort(const std::vector<OrderItem>& order, const std::vector<ColumnDef>& columns, Format format)
      : order_(order), format_(format) {
    while (byteKeys_ < order.size()) {
      const Expr& e = *order[byteKeys_].expr;
      if (e.kind != Expr::Kind::Column || !keyedAsBytes(columns[static_cast<size_t>(e.column)].type)) break;
      ++byteKeys_;
    }
  }

  void add(const Row& row, const Evaluator& ev) {
    starts_.push_back(static_cast<uint32_t>(bytes_.size()));
    for (size_t k = 0; k < byteKeys_; ++k) {
      appendKey(row[static_cast<size_t>(order_[k].expr->column)], order_[k].descending);
    }
    for (size_t k = byteKeys_; k < order_.size(); ++k) {
      others_.push_back(sortKeyOf(ev.evaluate(*order_[k].expr, row), format_, textKeys_));
    }
  }

  // The positions of the rows added in sorted order; rows that tie on every
  // key keep the order they were added in.
  std::vector<uint32_t> sorted(const TextCompare& compare) {
    const auto rows = static_cast<uint32_t>(starts_.size());
    starts_.push_back(static_cast<uint32_t>(bytes_.size()));
    std::vector<Entry> entries(rows);
    for (uint32_t r = 0; r < rows; ++r) entries[r].row = r;
    sortFrom(entries, 0, compare);
    std::vector<uint32_t> out(rows);
    for (uint32_t i = 0; i < rows; ++i) out[i] = entries[i].row;
    return out;
  }

 private:
  void appendKey(const Value& v, bool descending) {
    const size_t start = bytes_.size();
    if (v.isNull()) {
      bytes_.push_back(0);
    } else {
      bytes_.push_back(1);
      if (v.isText()) appendText(v.asText());
      else if (v.kind() == Value::Kind::Currency) appendNumber(static_cast<uint64_t>(v.asCurrency().scaled) ^ kSignBit);
      else appendNumber(orderedBits(v.toDouble()));
    }
    if (descending) {
      for (size_t i = start; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(~bytes_[i]);
    }
  }

  // A double's bits made to order as unsigned numbers as the doubles do;
  // -0 is 0 and every NaN sorts after all numbers.
  static uint64_t orderedBits(double d) {
    if (d == 0) d = 0;
    if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
    const auto bits = std::bit_cast<uint64_t>(d);
    return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
  }

  void appendNumber(uint64_t ordered) {
    for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(ordered >> shift));
  }

  void appendText(const std::string& text) {
    const size_t start = bytes_.size();
    appendTextSortKey(text, format_, bytes_);
    const auto zeros = static_cast<size_t>(std::count(bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.end(), 0));
    if (zeros != 0) {
      size_t from = bytes_.size();
      bytes_.resize(from + zeros);
      size_t to = bytes_.size();
      while (from > start) {
        const uint8_t b = bytes_[--from];
        if (b == 0) bytes_[--to] = 0xFF;
        bytes_[--to] = b;
      }
    }
    bytes_.push_back(0);
    bytes_.push_back(0);
  }

  // A row by its 8 bytes from `depth` (zeros past its end) and position.
  struct Entry {
    uint64_t head = 0;
    uint32_t row = 0;
  };

  // Sorts rows whose bytes before `depth` are equal: by the next 8 bytes,
  // then each run that ties on them by the 8 after. No row's bytes begin
  // another's (each key ends where its bytes say), so once a run's rows end
  // within the bytes compared they are equal throughout, and their other
  // keys decide.
  void sortFrom(std::span<Entry> entries, uint32_t depth, const TextCompare& compare) {
    for (Entry& e : entries) {
      const uint32_t start = starts_[e.row] + depth;
      const uint32_t end = starts_[e.row + 1];
      e.head = start < end ? keyPrefix({bytes_.data() + start, end - start}) : 0;
    }
    const auto before = [](const Entry& a, const Entry& b) {
      return a.head != b.head ? a.head < b.head : a.row < b.row;
    };
    // Runs often come in order already (rows read in key order, or rows
    // whose next bytes are alike, such as a text's common beginning): they
    // are left as they are.
    if (!std::is_sorted(entries.begin(), entries.end(), before)) {
      std::sort(entries.begin(), entries.end(), before);
    }
    for (size_t i = 0; i < entries.size();) {
      size_t j = i + 1;
      while (j < entries.size() && entries[j].head == entries[i].head) ++j;
      const std::span<Entry> run = entries.subspan(i, j - i);
      if (run.size() > 1) {
        if (starts_[run[0].row + 1] - starts_[run[0].row] > depth + 8) {
          sortFrom(run, depth + 8, compare);
        } else if (byteKeys_ < order_.size()) {
          std::stable_sort(run.begin(), run.end(), [&](const Entry& a, const Entry& b) {
            return compareOthers(a.row, b.row, compare) < 0;
          });
        }
      }
      i = j;
    }
  }

  int compareOthers(uint32_t a, uint32_t b, const TextCompare& compare) const {
    const size_t count = order_.size() - byteKeys_;
    for (size_t k = 0; k < count; ++k) {
      const int o = compareSortKeys(others_[a * count + k], others_[b * count + k], textKeys_, compare);
      if (o != 0) return order_[byteKeys_ + k].descending ? -o : o;
    }
    return 0;
  }

  static constexpr uint64_t kSignBit = uint64_t{1} << 63;

  const std::vector<OrderItem>& order_;
  Format format_;
  size_t byteKeys_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> starts_;  // where each row's bytes start
  std::vector<SortKey> others_;
  std::vector<uint8_t> textKeys_;
};

}  // namespace

// A SELECT bound to its table. A prepared query owns its statement and is
// run again with new parameter values; INSERT, UPDATE and DELETE bind a
// statement of their own for one run.
struct Executor::PreparedSelect {
  std::unique_ptr<SelectStatement> owned;
  SelectStatement* statement = nullptr;
  Table* table = nullptr;
  // The table object bound to and its column count then: column positions
  // must still be these.
  uint64_t tableInstance = 0;
  size_t columnCount = 0;
  ParameterSlots slots;
  std::vector<Value> parameters;
  std::unique_ptr<Evaluator> evaluator;
  std::vector<ResultColumn> columns;
  std::vector<const Expr*> outputs;  // null: the table column of columns[i]
  // Per output: the table column it is, or -1 when computed; and whether
  // no other output reads that column, so that it can move to the output.
  std::vector<int> sources;
  std::vector<bool> movable;
  bool aggregate = false;
  // The columns rows are decoded in: those the condition reads first, the
  // others needed only for rows that meet it.
  struct Columns {
    std::vector<uint16_t> condition;
    std::vector<uint16_t> other;
  };
  Columns all;  // every column the statement reads
  // For a query kept as stored rows (Executor::keepStored): the columns
  // read as the rows are, those of the condition, the ORDER BY and the
  // outputs decoded early; per output whether it is one of those (a
  // computed value or a long value), and whether any output is not. The
  // shape of the stored rows is worked out at the first run.
  Columns storedColumns;
  std::vector<bool> early;
  bool anyLate = false;
  std::shared_ptr<const StoredRows::Shape> storedShape;

  void bindParameters(const Bindings& bindings) { parameters = slots.resolve(bindings); }
  // `needed`: a flag per table column the statement reads besides its WHERE.
  void chooseColumns(const std::vector<bool>& needed) { all = split(needed); }
  // Readies keepStored(): `orderColumns` flags the columns the ORDER BY reads.
  void chooseStoredColumns(std::vector<bool> orderColumns) {
    const auto& columns = table->columns();
    for (size_t i = 0; i < outputs.size(); ++i) {
      const int source = sources[i];
      const ColumnType type = source < 0 ? ColumnType::Text : columns[static_cast<size_t>(source)].type;
      early.push_back(source < 0 || type == ColumnType::Memo || type == ColumnType::OLE);
      anyLate = anyLate || !early.back();
      if (!early.back()) continue;
      if (outputs[i]) markColumns(*outputs[i], orderColumns);
      else orderColumns[static_cast<size_t>(source)] = true;
    }
    storedColumns = split(orderColumns);
  }

 private:
  Columns split(const std::vector<bool>& needed) const {
    std::vector<bool> condition(needed.size(), false);
    if (statement->where) markColumns(*statement->where, condition);
    const bool anyCondition = std::find(condition.begin(), condition.end(), true) != condition.end();
    Columns out;
    for (size_t c = 0; c < needed.size(); ++c) {
      if (condition[c]) out.condition.push_back(static_cast<uint16_t>(c));
      else if (needed[c]) (anyCondition ? out.other : out.condition).push_back(static_cast<uint16_t>(c));
    }
    return out;
  }
};

Executor::Executor(Database& db) : db_(db), cache_(collationOf(db)) {}

Executor::~Executor() = default;

Table& Executor::table(const std::string& name) {
  Table& t = findTable(db_, name);
  refuseWhileAppending(t);
  return t;
}

void Executor::schemaChanged() {
  prepared_.clear();
  defaults_.clear();
}

void Executor::refuseWhileAppending(const Table& t) const {
  if (std::find(appending_.begin(), appending_.end(), &t) != appending_.end()) {
    throw Error(err::kTableInUse, "The table '" + t.name() +
                                      "' is already opened exclusively: an appender is filling it.");
  }
}

void Executor::appendStarted(const Table& t) {
  refuseWhileAppending(t);
  cache_.invalidate(t);
  appending_.push_back(&t);
}

void Executor::appendDone(const Table& t) {
  std::erase(appending_, &t);
  cache_.invalidate(t);
}

std::unique_ptr<Executor::PreparedSelect> Executor::prepare(SelectStatement& s) {
  auto p = std::make_unique<PreparedSelect>();
  p->statement = &s;
  p->table = &findTable(db_, s.from.name);
  const auto& columns = p->table->columns();
  p->tableInstance = p->table->instance();
  p->columnCount = columns.size();
  const ColumnScope scope{&columns, p->table->name(), s.from.alias};
  ParameterSlots& slots = p->slots;
  int computed = 1000;
  for (SelectItem& item : s.items) {
    if (!item.expr) {
      for (size_t c = 0; c < columns.size(); ++c) {
        p->columns.push_back(ResultColumn{columns[c].name, static_cast<int>(c)});
        p->outputs.push_back(nullptr);
      }
      continue;
    }
    slots.bind(*item.expr, &scope);
    ResultColumn rc;
    if (item.expr->kind == Expr::Kind::Column) {
      rc.tableColumn = item.expr->column;
      rc.name = columns[static_cast<size_t>(item.expr->column)].name;
    } else {
      rc.name = "Expr" + std::to_string(computed++);
    }
    if (!item.alias.empty()) rc.name = item.alias;
    p->columns.push_back(rc);
    p->outputs.push_back(item.expr.get());
    if (containsAggregate(*item.expr)) p->aggregate = true;
  }
  if (s.where) slots.bind(*s.where, &scope);
  for (OrderItem& o : s.orderBy) slots.bind(*o.expr, &scope);
  if (p->aggregate) {
    for (size_t i = 0; i < p->outputs.size(); ++i) {
      const Expr* e = p->outputs[i];
      if (!e || readsColumnOutsideAggregate(*e)) {
        const std::string text = e ? e->text : p->columns[i].name;
        throw Error(err::kAggregateMix,
                    "You tried to execute a query that does not include the specified expression '" +
                        text + "' as part of an aggregate function.");
      }
    }
  }
  std::vector<bool> needed(columns.size(), false);
  for (const SelectItem& item : s.items) {
    if (item.expr) markColumns(*item.expr, needed);
    else needed.assign(columns.size(), true);
  }
  std::vector<int> readers(columns.size(), 0);
  for (size_t i = 0; i < p->outputs.size(); ++i) {
    const Expr* e = p->outputs[i];
    p->sources.push_back(!e ? p->columns[i].tableColumn : e->kind == Expr::Kind::Column ? e->column : -1);
    std::vector<bool> read(columns.size(), false);
    if (e) markColumns(*e, read);
    else read[static_cast<size_t>(p->columns[i].tableColumn)] = true;
    for (size_t c = 0; c < read.size(); ++c) readers[c] += read[c] ? 1 : 0;
  }
  for (int source : p->sources) p->movable.push_back(source >= 0 && readers[static_cast<size_t>(source)] == 1);
  std::vector<bool> ordered(columns.size(), false);
  for (const OrderItem& o : s.orderBy) markColumns(*o.expr, ordered);
  for (size_t c = 0; c < columns.size(); ++c) needed[c] = needed[c] || ordered[c];
  p->chooseColumns(needed);
  if (!p->aggregate) p->chooseStoredColumns(std::move(ordered));
  p->evaluator = std::make_unique<Evaluator>(collationOf(db_), p->parameters);
  return p;
}

bool Executor::stillBound(const PreparedSelect& p) {
  const Table* found = nullptr;
  try {
    found = &db_.table(p.statement->from.name);
  } catch (const Error&) {
    return false;  // dropped: preparing it again reports the missing table
  }
  return found->instance() == p.tableInstance && found->columns().size() == p.columnCount;
}

Executor::PreparedSelect& Executor::preparedQuery(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) {
    if (stillBound(*it->second)) return *it->second;
    prepared_.erase(it);
  }
  Statement statement = parseStatement(sql);
  auto* select = std::get_if<SelectStatement>(&statement);
  if (!select) throw Error(3219, "Invalid operation.");
  auto owned = std::make_unique<SelectStatement>(std::move(*select));
  auto p = prepare(*owned);
  p->owned = std::move(owned);
  if (prepared_.size() >= kMostPrepared) prepared_.clear();
  return *prepared_.emplace(sql, std::move(p)).first->second;
}

void Executor::forEachMatch(PreparedSelect& p, RowOrder order, const MatchVisitor& visit, bool keeping) {
  const Expr* where = p.statement->where.get();
  const Table& t = *p.table;
  const Evaluator& ev = *p.evaluator;
  const PreparedSelect::Columns& columns = keeping ? p.storedColumns : p.all;
  auto visitAll = [&](Cursor& cursor) {
    cursor.limitColumns(columns.condition, columns.other);
    while (cursor.next()) {
      if (where && !ev.holds(*where, cursor.row())) continue;
      cursor.completeRow();
      visit(cursor.rowId(), cursor.takeRow(), cursor.storedRow());
    }
  };
  if (auto plan = planIndex(where, t.columns(), t.indexes(), ev)) {
    visitAll(*t.indexRange(plan->index, plan->low, plan->high, order));
    return;
  }
  const auto terms = equalityTerms(where, t.columns(), ev);
  if (!terms.empty()) {
    if (const std::vector<RowId>* ids = cache_.find(t, terms.front().column, terms.front().value)) {
      std::vector<uint8_t> buffer;
      for (RowId id : *ids) {
        Row row = t.read(id);
        if (!where || ev.holds(*where, row)) visit(id, row, keeping ? t.storedRow(id, buffer) : std::span<const uint8_t>{});
      }
      return;
    }
  }
  visitAll(*t.scan());
}

void Executor::run(PreparedSelect& p, RowOrder unsortedOrder, const RowSink& sink) {
  const Evaluator& ev = *p.evaluator;
  // A column no other output reads moves into its output.
  auto project = [&](Row& row) {
    Row out;
    out.reserve(p.columns.size());
    for (size_t i = 0; i < p.columns.size(); ++i) {
      const int source = p.sources[i];
      if (source < 0) out.push_back(ev.evaluate(*p.outputs[i], row));
      else if (p.movable[i]) out.push_back(std::move(row[static_cast<size_t>(source)]));
      else out.push_back(row[static_cast<size_t>(source)]);
    }
    return out;
  };

  if (p.aggregate) {
    std::vector<const Expr*> calls;
    std::function<void(const Expr&)> collect = [&](const Expr& e) {
      if (isAggregate(e)) calls.push_back(&e);
      else for (const auto& a : e.args) collect(*a);
    };
    for (const Expr* e : p.outputs) collect(*e);
    std::vector<int64_t> counts(calls.size(), 0);
    forEachMatch(p, RowOrder::Physical, [&](RowId, Row& row, std::span<const uint8_t>) {
      for (size_t i = 0; i < calls.size(); ++i) {
        const Expr& c = *calls[i];
        if (c.countStar || c.args.empty() || !ev.evaluate(*c.args[0], row).isNull()) ++counts[i];
      }
    });
    std::unordered_map<const Expr*, Value> values;
    for (size_t i = 0; i < calls.size(); ++i) {
      values[calls[i]] = Value::longInt(static_cast<int32_t>(counts[i]));
    }
    Evaluator withCounts(ev.compare(), p.parameters);
    withCounts.setAggregates(&values);
    Row out;
    for (const Expr* e : p.outputs) out.push_back(withCounts.evaluate(*e, Row{}));
    sink(std::move(out), RowId{});
    return;
  }

  const auto& order = p.statement->orderBy;
  if (order.empty()) {
    forEachMatch(p, unsortedOrder, [&](RowId id, Row& row, std::span<const uint8_t>) { sink(project(row), id); });
    return;
  }
  // Rows that tie on every sort key keep the order they are read in: the
  // index's, when one is used. The rows stay where they were read; a
  // permutation of their positions is sorted.
  RowSort sort(order, p.table->columns(), db_.format());
  std::vector<Row> outputs;
  std::vector<RowId> ids;
  forEachMatch(p, RowOrder::Key, [&](RowId id, Row& row, std::span<const uint8_t>) {
    sort.add(row, ev);
    outputs.push_back(project(row));
    ids.push_back(id);
  });
  for (uint32_t i : sort.sorted(ev.compare())) sink(std::move(outputs[i]), ids[i]);
}

bool Executor::keepStored(PreparedSelect& p, ResultSet& rs) {
  if (!p.anyLate) return false;
  const Evaluator& ev = *p.evaluator;
  const Table& t = *p.table;
  if (!p.storedShape) {
    auto shape = std::make_shared<StoredRows::Shape>();
    shape->decoder = t.storedRowDecoder();
    shape->tableColumns = t.columns().size();
    shape->wanted = std::make_unique<bool[]>(shape->tableColumns);
    for (size_t i = 0; i < p.outputs.size(); ++i) {
      shape->sources.push_back(p.early[i] ? -1 : p.sources[i]);
      if (p.early[i]) ++shape->earlyPerRow;
      else shape->wanted[static_cast<size_t>(p.sources[i])] = true;
    }
    // A column the select list names twice is decoded once and copied.
    for (int source : shape->sources) {
      shape->movable.push_back(source >= 0 && std::count(shape->sources.begin(), shape->sources.end(), source) == 1);
    }
    p.storedShape = std::move(shape);
  }
  auto stored = std::make_unique<StoredRows>();
  StoredRows& out = *stored;
  out.shape_ = p.storedShape;
  const auto& order = p.statement->orderBy;
  RowSort sort(order, t.columns(), db_.format());
  std::vector<RowId> ids;
  forEachMatch(
      p, RowOrder::Key,
      [&](RowId id, Row& row, std::span<const uint8_t> bytes) {
        if (!order.empty()) sort.add(row, ev);
        out.starts_.push_back(static_cast<uint32_t>(out.bytes_.size()));
        out.bytes_.insert(out.bytes_.end(), bytes.begin(), bytes.end());
        for (size_t i = 0; i < p.outputs.size(); ++i) {
          if (!p.early[i]) continue;
          const int source = p.sources[i];
          out.early_.push_back(source < 0 ? ev.evaluate(*p.outputs[i], row) : row[static_cast<size_t>(source)]);
        }
        ids.push_back(id);
      },
      true);
  out.starts_.push_back(static_cast<uint32_t>(out.bytes_.size()));
  if (order.empty()) {
    out.order_.resize(ids.size());
    std::iota(out.order_.begin(), out.order_.end(), 0u);
    rs.rowIds = std::move(ids);
  } else {
    out.order_ = sort.sorted(ev.compare());
    rs.rowIds.reserve(ids.size());
    for (uint32_t r : out.order_) rs.rowIds.push_back(ids[r]);
  }
  rs.rows.resize(rs.rowIds.size());
  rs.stored = std::move(stored);
  return true;
}

void StoredRows::decode(size_t i, Row& out) const {
  const Shape& shape = *shape_;
  const uint32_t read = order_[i];
  scratch_.resize(shape.tableColumns);
  shape.decoder->decode(bytesOf(read), scratch_, {shape.wanted.get(), shape.tableColumns});
  out.resize(shape.sources.size());
  const Value* early = early_.data() + read * shape.earlyPerRow;
  for (size_t c = 0; c < shape.sources.size(); ++c) {
    const int source = shape.sources[c];
    if (source < 0) out[c] = *early++;
    else if (shape.movable[c]) out[c] = std::move(scratch_[static_cast<size_t>(source)]);
    else out[c] = scratch_[static_cast<size_t>(source)];
  }
}

void StoredRows::prefetch(size_t i) const {
  if (i >= order_.size()) return;
  const std::span<const uint8_t> bytes = bytesOf(order_[i]);
  constexpr size_t kCacheLine = 64;
  for (size_t offset = 0; offset < bytes.size(); offset += kCacheLine) __builtin_prefetch(bytes.data() + offset);
}

ResultSet Executor::query(const std::string& sql, const Bindings& bindings, bool stored) {
  PreparedSelect* p = &preparedQuery(sql);
  refuseWhileAppending(*p->table);
  p->bindParameters(bindings);
  ResultSet rs;
  rs.table = p->table->name();
  rs.columns = p->columns;
  rs.updatable = !p->aggregate && std::all_of(rs.columns.begin(), rs.columns.end(),
                                              [](const ResultColumn& c) { return c.tableColumn >= 0; });
  if (stored && keepStored(*p, rs)) return rs;
  run(*p, RowOrder::Key, [&](Row&& out, RowId id) {
    rs.rows.push_back(std::move(out));
    rs.rowIds.push_back(id);
  });
  return rs;
}

ResultSet Executor::tableRows(const std::string& name) {
  Table& t = table(name);
  ResultSet rs;
  rs.table = t.name();
  for (size_t c = 0; c < t.columns().size(); ++c) {
    rs.columns.push_back(ResultColumn{t.columns()[c].name, static_cast<int>(c)});
  }
  rs.updatable = true;
  auto cursor = t.scan();
  while (cursor->next()) {
    rs.rows.push_back(cursor->row());
    rs.rowIds.push_back(cursor->rowId());
  }
  return rs;
}

Row Executor::newRow(const Table& t) const {
  for (const Defaults& d : defaults_) {
    if (d.tableInstance == t.instance() && d.columnCount == t.columns().size()) return d.row;
  }
  defaults_.push_back(Defaults{t.instance(), t.columns().size(), defaultRow(t.columns())});
  return defaults_.back().row;
}

RowId Executor::insertRow(Table& t, const Row& row) {
  cache_.invalidate(t);
  return t.insert(row);
}

RowId Executor::updateRow(Table& t, RowId id, const Row& row) {
  cache_.invalidate(t);
  return t.update(id, row);
}

Statement Executor::parsedStatement(const std::string& sql) {
  auto it = parsed_.find(sql);
  if (it == parsed_.end()) {
    Statement parsed = parseStatement(sql);
    if (parsed_.size() >= kMostPrepared) parsed_.clear();
    it = parsed_.emplace(sql, std::move(parsed)).first;
  }
  return copyStatement(it->second);
}

Executor::Outcome Executor::execute(const std::string& sql, const Bindings& bindings,
                                   bool dropKeyViolations) {
  Statement statement = parsedStatement(sql);
  return std::visit(
      [&](auto& s) -> Outcome {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SelectStatement>) {
          throw Error(3065, "Cannot execute a select query.");
        } else if constexpr (std::is_same_v<T, InsertStatement>) {
          return insert(s, bindings, dropKeyViolations);
        } else if constexpr (std::is_same_v<T, UpdateStatement>) {
          return update(s, bindings, dropKeyViolations);
        } else if constexpr (std::is_same_v<T, DeleteStatement>) {
          Outcome removed;
          removed.affected = remove(s, bindings);
          return removed;
        } else if constexpr (std::is_same_v<T, CreateTableStatement>) {
          schemaChanged();
          Table& created = db_.createTable(s.table, s.columns);
          for (const IndexDef& index : s.indexes) db_.createIndex(created.name(), index);
          return Outcome{};
        } else {
          Table& t = table(s.table);
          schemaChanged();
          db_.createIndex(t.name(), s.index);
          cache_.invalidate(t);
          return Outcome{};
        }
      },
      statement);
}


Executor::Outcome Executor::insert(InsertStatement& s, const Bindings& bindings,
                                   bool dropKeyViolations) {
  // IN naming this database's own file writes through this database, so
  // that no second copy of its pages goes stale.
  if (!s.inDatabase || sameFile(*s.inDatabase, db_.path())) {
    return insertInto(db_, s, bindings, dropKeyViolations);
  }
  Database& other = destinations_.open(*s.inDatabase);
  Outcome outcome;
  try {
    outcome = insertInto(other, s, bindings, dropKeyViolations);
  } catch (...) {
    destinations_.close(other);
    throw;
  }
  destinations_.finish(other);
  return outcome;
}

Executor::Outcome Executor::insertInto(Database& destinationDb, InsertStatement& s,
                                       const Bindings& bindings, bool dropKeyViolations) {
  Database* destination = &destinationDb;
  Table& dest = findTable(*destination, s.table);
  if (destination == &db_) refuseWhileAppending(dest);
  const auto& destColumns = dest.columns();

  auto destinationOf = [&](const std::string& name) {
    const int c = findColumn(destColumns, name);
    if (c < 0) throw unknownDestinationField(name);
    return c;
  };
  std::vector<int> listed;
  for (const std::string& name : s.columns) listed.push_back(destinationOf(name));

  const Row defaults = newRow(dest);
  Outcome outcome;
  // Values that fill every column in table order become the row itself.
  auto rowOf = [&](const std::vector<int>& target, Row&& values) {
    bool inOrder = target.size() == destColumns.size();
    for (size_t i = 0; inOrder && i < target.size(); ++i) inOrder = target[i] == static_cast<int>(i);
    Row row = inOrder ? std::move(values) : defaults;
    for (size_t i = 0; i < target.size(); ++i) {
      const size_t c = static_cast<size_t>(target[i]);
      Value& v = inOrder ? row[c] : values[i];
      if (!storesAsIs(v, destColumns[c])) row[c] = convertForColumn(std::move(v), destColumns[c]);
      else if (!inOrder) row[c] = std::move(v);
    }
    return row;
  };
  auto dropOrFail = [&](const Error& e) {
    if (!dropKeyViolations || !isKeyViolation(e)) throw;
    countDrop(outcome, e);
  };
  auto mismatch = [] {
    return Error(err::kValueCountMismatch,
                 "Number of query values and destination fields are not the same.");
  };

  if (s.select) {
    auto p = prepare(*s.select);
    refuseWhileAppending(*p->table);
    p->bindParameters(bindings);
    std::vector<int> target = listed;
    if (target.empty()) {
      for (const ResultColumn& c : p->columns) target.push_back(destinationOf(c.name));
    } else if (target.size() != p->columns.size()) {
      throw mismatch();
    }
    if (destination == &db_) cache_.invalidate(dest);
    // Destroyed unfinished when a row fails the statement: it then takes
    // back the rows written before.
    std::unique_ptr<BulkInsert> bulk = dest.insertMany();
    auto store = [&](Row&& values) {
      try {
        bulk->add(rowOf(target, std::move(values)));
      } catch (const Error& e) {
        dropOrFail(e);
      }
    };
    // Every column taken as it is, in table order (or the first columns,
    // as many as the destination has), into a table laying its rows out
    // alike: the stored rows are carried over, decoded only where the WHERE
    // clause and the destination's keys read them.
    bool asStored = !p->aggregate && p->statement->orderBy.empty() && p->table != &dest &&
                    target.size() == destColumns.size() && p->columns.size() <= p->table->columns().size();
    for (size_t i = 0; asStored && i < target.size(); ++i)
      asStored = target[i] == static_cast<int>(i) && p->sources[i] == static_cast<int>(i);
    std::optional<std::vector<uint16_t>> keyColumns;
    if (asStored) keyColumns = bulk->carryRowsOf(*p->table);
    try {
      if (keyColumns) {
        std::vector<bool> needed(p->table->columns().size(), false);
        for (uint16_t c : *keyColumns) needed[c] = true;
        p->chooseColumns(needed);
        try {
          std::vector<uint8_t> buffer;
          forEachMatch(*p, RowOrder::Physical, [&](RowId id, Row& values, std::span<const uint8_t> stored) {
            try {
              // A row of the lookup cache comes without its stored bytes.
              bulk->addStored(stored.empty() ? p->table->storedRow(id, buffer) : stored, values);
            } catch (const Error& e) {
              dropOrFail(e);
            }
          });
        } catch (...) {
          // The rows read before the failure are stored first, as if each
          // had been stored as it was read: an error one of them meets is
          // the statement's.
          bulk->storeHeldRows();
          throw;
        }
      } else if (destination == &db_ && p->table == &dest) {
        // Reading and writing one table: read every row before the first write.
        std::vector<Row> rows;
        run(*p, RowOrder::Physical, [&](Row&& out, RowId) { rows.push_back(std::move(out)); });
        for (Row& r : rows) store(std::move(r));
      } else {
        run(*p, RowOrder::Physical, [&](Row&& out, RowId) { store(std::move(out)); });
      }
      bulk->finish();
    } catch (...) {
      bulk.reset();
      if (destination == &db_) cache_.invalidate(dest);
      throw;
    }
    outcome.affected = static_cast<int64_t>(bulk->count());
  } else {
    ParameterSlots slots;
    for (auto& v : s.values) slots.bind(*v, nullptr);
    const std::vector<Value> parameters = slots.resolve(bindings);
    const Evaluator ev(collationOf(db_), parameters);
    std::vector<int> target = listed;
    if (target.empty()) {
      for (size_t c = 0; c < destColumns.size(); ++c) target.push_back(static_cast<int>(c));
    }
    if (target.size() != s.values.size()) throw mismatch();
    Row values;
    for (auto& v : s.values) values.push_back(ev.evaluate(*v, Row{}));
    if (destination == &db_) cache_.invalidate(dest);
    try {
      dest.insert(rowOf(target, std::move(values)));
      outcome.affected = 1;
    } catch (const Error& e) {
      dropOrFail(e);
    }
  }
  return outcome;
}

Executor::Outcome Executor::update(UpdateStatement& s, const Bindings& bindings,
                                   bool dropKeyViolations) {
  SelectStatement select;
  select.from = s.table;
  select.where = std::move(s.where);
  auto p = std::make_unique<PreparedSelect>();
  p->statement = &select;
  p->table = &table(s.table.name);
  Table& t = *p->table;
  const ColumnScope scope{&t.columns(), t.name(), s.table.alias};
  ParameterSlots slots;
  std::vector<int> targets;
  for (Assignment& a : s.assignments) {
    const int c = findColumn(t.columns(), a.column);
    if (c < 0) throw tooFewParameters(1);
    targets.push_back(c);
    slots.bind(*a.value, &scope);
  }
  if (select.where) slots.bind(*select.where, &scope);
  // The whole row: the changed row is written back as a whole.
  p->chooseColumns(std::vector<bool>(t.columns().size(), true));
  p->parameters = slots.resolve(bindings);
  p->evaluator = std::make_unique<Evaluator>(collationOf(db_), p->parameters);

  // In key order: which of two changes that collide in a unique index is
  // dropped follows the order the rows are changed in.
  std::vector<std::pair<RowId, Row>> matches;
  forEachMatch(*p, RowOrder::Key, [&](RowId id, Row& row, std::span<const uint8_t>) {
    matches.emplace_back(id, std::move(row));
  });
  cache_.invalidate(t);
  Outcome outcome;
  // Rows changed so far, where each now lies and what it held, so that a
  // failure part-way puts them back.
  std::vector<std::pair<RowId, const Row*>> changedRows;
  try {
    for (auto& [id, row] : matches) {
      Row changed = row;
      for (size_t i = 0; i < targets.size(); ++i) {
        const size_t c = static_cast<size_t>(targets[i]);
        changed[c] = convertForColumn(p->evaluator->evaluate(*s.assignments[i].value, row),
                                      t.columns()[c]);
      }
      try {
        changedRows.emplace_back(t.update(id, changed), &row);
      } catch (const Error& e) {
        if (!dropKeyViolations || !isKeyViolation(e)) throw;
        countDrop(outcome, e);
      }
    }
  } catch (...) {
    cache_.invalidate(t);
    try {
      for (auto it = changedRows.rbegin(); it != changedRows.rend(); ++it) {
        t.update(it->first, *it->second);
      }
    } catch (const Error&) {  // as for inserts: the first error is the one raised
    }
    throw;
  }
  outcome.affected = static_cast<int64_t>(changedRows.size());
  return outcome;
}

int64_t Executor::remove(DeleteStatement& s, const Bindings& bindings) {
  if (!s.where) {
    Table& t = table(s.table.name);
    cache_.invalidate(t);
    return t.removeAll();
  }
  SelectStatement select;
  select.from = s.table;
  select.where = std::move(s.where);
  auto p = prepare(select);
  refuseWhileAppending(*p->table);
  p->bindParameters(bindings);
  std::vector<RowId> ids;
  forEachMatch(*p, RowOrder::Physical, [&](RowId id, Row&, std::span<const uint8_t>) { ids.push_back(id); });
  cache_.invalidate(*p->table);
  for (RowId id : ids) p->table->remove(id);
  return static_cast<int64_t>(ids.size());
}

}  // namespace jet::sql
