/*
 * Chooses an index and key range for a WHERE clause. termsOf splits the condition into AND-ed
 * parts and keeps each comparison of a column with a constant that converts exactly to that
 * column's type. planIndex scores every index by how many of its leading columns have equality
 * terms, plus a range on the next column. It builds low and high key bounds for the best one.
 * equalityTerms reuses the same extraction and returns only the equalities.
 */
#include "jet/sql/planner.h"

#include <cmath>
#include <limits>

#include "jet/sql/binder.h"

namespace jet::sql {

namespace {

enum class Relation { Eq, Lt, Le, Gt, Ge };

// One usable comparison, rewritten so the column is on the left; column indexes the columns
// vector.
struct Term {
  int column;
  Relation relation;
  Value value;
};

// Flattens nested ANDs left to right; any other expression, OR included, stays one part, and a
// null expression adds nothing.
void conjuncts(const Expr* e, std::vector<const Expr*>& out) {
  if (!e) return;
  if (e->kind == Expr::Kind::Binary && e->op == BinaryOp::And) {
    conjuncts(e->args[0].get(), out);
    conjuncts(e->args[1].get(), out);
  } else {
    out.push_back(e);
  }
}

// flipped means the constant was on the left, so `5 < x` becomes x > 5 and Lt maps to Gt; Eq needs
// no flip.
std::optional<Relation> relationOf(BinaryOp op, bool flipped) {
  switch (op) {
    case BinaryOp::Eq: return Relation::Eq;
    case BinaryOp::Lt: return flipped ? Relation::Gt : Relation::Lt;
    case BinaryOp::Le: return flipped ? Relation::Ge : Relation::Le;
    case BinaryOp::Gt: return flipped ? Relation::Lt : Relation::Gt;
    case BinaryOp::Ge: return flipped ? Relation::Le : Relation::Ge;
    default: return std::nullopt;
  }
}

std::vector<Term> termsOf(const Expr* where, const std::vector<ColumnDef>& columns,
                          const Evaluator& evaluator) {
  std::vector<const Expr*> parts;
  conjuncts(where, parts);
  std::vector<Term> terms;
  const Row noRow;
  for (const Expr* p : parts) {
    if (p->kind != Expr::Kind::Binary) continue;
    const Expr& l = *p->args[0];
    const Expr& r = *p->args[1];
    // When the left side is not a column, the right side is tried; the check below drops
    // column-to-column and constant-to-constant comparisons.
    const bool flipped = l.kind != Expr::Kind::Column;
    const Expr& column = flipped ? r : l;
    const Expr& constant = flipped ? l : r;
    if (column.kind != Expr::Kind::Column || !isConstant(constant)) continue;
    auto relation = relationOf(p->op, flipped);
    if (!relation) continue;
    // The constant is evaluated against an empty row, since it uses no row values.
    const Value v = evaluator.evaluate(constant, noRow);
    auto converted = exactValueFor(v, columns[static_cast<size_t>(column.column)]);
    // A constant that cannot be represented exactly in the column's type gives no term, so that
    // comparison takes no part in the plan.
    if (!converted) continue;
    terms.push_back(Term{column.column, *relation, std::move(*converted)});
  }
  return terms;
}

// Yields the integer only for a finite, whole d within [lo, hi]; for the Byte range, 3.5 and 300
// both give nullopt.
std::optional<int64_t> exactWhole(double d, double lo, double hi) {
  if (!std::isfinite(d) || d != std::trunc(d) || d < lo || d > hi) return std::nullopt;
  return static_cast<int64_t>(d);
}

}  // namespace

// Null never yields a value. Text and Memo columns accept only text. Other columns accept numbers
// or numeric text, then only lossless conversions: Boolean takes 0 or -1 (true), and Single takes
// only values that survive a float round trip, so 0.1 fails.
std::optional<Value> exactValueFor(const Value& v, const ColumnDef& column) {
  if (v.isNull()) return std::nullopt;
  const bool text = column.type == ColumnType::Text || column.type == ColumnType::Memo;
  if (text) {
    if (!v.isText()) return std::nullopt;
    return v;
  }
  std::optional<double> number;
  if (v.isNumeric()) number = v.toDouble();
  else if (v.isText()) number = numberFromText(v.asText());
  if (!number) return std::nullopt;
  const double d = *number;
  switch (column.type) {
    case ColumnType::Boolean:
      if (d == 0 || d == -1) return Value::boolean(d != 0);
      return std::nullopt;
    case ColumnType::Byte:
      if (auto w = exactWhole(d, 0, 255)) return Value::byte(static_cast<uint8_t>(*w));
      return std::nullopt;
    case ColumnType::Integer:
      if (auto w = exactWhole(d, -32768, 32767)) return Value::integer(static_cast<int16_t>(*w));
      return std::nullopt;
    case ColumnType::Long:
      if (auto w = exactWhole(d, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max())) {
        return Value::longInt(static_cast<int32_t>(*w));
      }
      return std::nullopt;
    case ColumnType::Double: return Value::dbl(d);
    case ColumnType::Single:
      if (static_cast<double>(static_cast<float>(d)) == d) return Value::single(static_cast<float>(d));
      return std::nullopt;
    case ColumnType::DateTime: return Value::dateTime(DateTime{d});
    case ColumnType::Currency: {
      // Currency is kept as whole ten-thousandths, so 2.5 becomes 25000; a fractional result or
      // one beyond about 9.2e18 is rejected.
      const double scaled = d * 10000.0;
      if (scaled != std::trunc(scaled) || std::fabs(scaled) > 9.2e18) return std::nullopt;
      return Value::currency(Currency{static_cast<int64_t>(scaled)});
    }
    default: return std::nullopt;
  }
}

std::optional<IndexPlan> planIndex(const Expr* where, const std::vector<ColumnDef>& columns,
                                   const std::vector<IndexDef>& indexes,
                                   const Evaluator& evaluator) {
  if (!where) return std::nullopt;
  const std::vector<Term> terms = termsOf(where, columns, evaluator);
  if (terms.empty()) return std::nullopt;
  std::optional<IndexPlan> best;
  int bestScore = 0;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const IndexDef& index = indexes[i];
    IndexPlan plan;
    plan.index = i;
    std::vector<Value> prefix;
    // Equality values are taken in index column order up to the first column without one. When a
    // column has several equality terms, the last one wins.
    for (const IndexColumn& ic : index.columns) {
      const int column = findColumn(columns, ic.column);
      const Term* equal = nullptr;
      for (const Term& t : terms) {
        if (t.column == column && t.relation == Relation::Eq) equal = &t;
      }
      if (!equal) break;
      prefix.push_back(equal->value);
    }
    plan.equalColumns = prefix.size();
    std::optional<Value> lower, upper;
    bool lowerInclusive = true, upperInclusive = true;
    bool descending = false;
    // Only the column right after the equality prefix can carry a range. Here too the last lower
    // or upper term wins.
    if (prefix.size() < index.columns.size()) {
      const IndexColumn& next = index.columns[prefix.size()];
      descending = next.descending;
      const int column = findColumn(columns, next.column);
      for (const Term& t : terms) {
        if (t.column != column) continue;
        if (t.relation == Relation::Gt || t.relation == Relation::Ge) {
          lower = t.value;
          lowerInclusive = t.relation == Relation::Ge;
        } else if (t.relation == Relation::Lt || t.relation == Relation::Le) {
          upper = t.value;
          upperInclusive = t.relation == Relation::Le;
        }
      }
    }
    // Two equality columns on a non-unique index score 8; a full match on a one-column unique
    // index scores 4+2=6; a range alone scores 1.
    const int score = static_cast<int>(prefix.size()) * 4 + ((lower || upper) ? 1 : 0) +
                      (index.unique && prefix.size() == index.columns.size() ? 2 : 0);
    // The strict comparison keeps the earlier index on a tie; a score of 0 means the index matched
    // nothing.
    if (score == 0 || score <= bestScore) continue;
    // nullopt leaves that end open; the prefix alone is an inclusive bound that covers every key
    // beginning with it.
    auto bound = [&](const std::optional<Value>& extra, bool inclusive) -> std::optional<KeyBound> {
      if (prefix.empty() && !extra) return std::nullopt;
      KeyBound b{prefix, true};
      if (extra) {
        b.values.push_back(*extra);
        b.inclusive = inclusive;
      }
      return b;
    };
    // A descending column stores keys from high to low, so the range's low
    // end in key order is the condition's upper value.
    if (descending) {
      plan.low = bound(upper, upperInclusive);
      plan.high = bound(lower, lowerInclusive);
    } else {
      plan.low = bound(lower, lowerInclusive);
      plan.high = bound(upper, upperInclusive);
    }
    best = std::move(plan);
    bestScore = score;
  }
  return best;
}

std::vector<EqualityTerm> equalityTerms(const Expr* where, const std::vector<ColumnDef>& columns,
                                        const Evaluator& evaluator) {
  std::vector<EqualityTerm> out;
  // A null where gives no terms, so the result is empty.
  for (Term& t : termsOf(where, columns, evaluator)) {
    if (t.relation == Relation::Eq) out.push_back(EqualityTerm{t.column, std::move(t.value)});
  }
  return out;
}

}  // namespace jet::sql
