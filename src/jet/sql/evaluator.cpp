/*
 * Evaluates parsed SQL expressions against a row, following Jet's three-valued logic and typing
 * rules. evaluate() dispatches on the node kind: binary operators go to binary(), which passes And
 * and Or to logical(), and function calls go to call(). arithmetic() picks the result type from
 * the kinds of the operands. Only Count counts as an aggregate; the free predicates report where
 * it and columns appear, and call() reads Count's value from the aggregates_ map keyed by the
 * node. Null passes through most operators, while IsNull, Concat, In and the logical operators
 * each handle it in their own way.
 */
#include "jet/sql/evaluator.h"

#include <cmath>
#include <limits>

#include "jet/sql/errors.h"
#include "jet/sql/lexer.h"
#include "jet/sql/like.h"

namespace jet::sql {

namespace {

Error typeMismatch() { return Error(err::kTypeMismatch, "Type mismatch."); }

bool isWholeKind(Value::Kind k) {
  return k == Value::Kind::Boolean || k == Value::Kind::Byte || k == Value::Kind::Integer ||
         k == Value::Kind::Long;
}

// A whole result that fits a Long stays Long; others become Double.
Value wholeOrDouble(double d) {
  // 7.0 becomes Long 7; 2.5, 3e9, NaN and infinities stay Double.
  if (std::isfinite(d) && d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
      d <= std::numeric_limits<int32_t>::max()) {
    return Value::longInt(static_cast<int32_t>(d));
  }
  return Value::dbl(d);
}

// Text is a number only when numberFromText reads it, so '12' * 2 gives Double 24 and 'abc' * 2
// raises type mismatch.
double numberOf(const Value& v) {
  if (v.isNumeric()) return v.toDouble();
  if (v.isText()) {
    auto n = numberFromText(v.asText());
    if (n) return *n;
  }
  throw typeMismatch();
}

// Banker's rounding to a whole number, as integer division and Mod round
// their operands.
double roundEven(double d) { return std::nearbyint(d); }

Value arithmetic(BinaryOp op, const Value& a, const Value& b) {
  // Only two texts concatenate with +; '1' + '2' is '12', while '1' + 2 converts the text and
  // gives Double 3.
  if (op == BinaryOp::Add && a.isText() && b.isText()) return Value::text(a.asText() + b.asText());
  const double x = numberOf(a);
  const double y = numberOf(b);
  const bool whole = isWholeKind(a.kind()) && isWholeKind(b.kind());
  const bool date = a.kind() == Value::Kind::DateTime || b.kind() == Value::Kind::DateTime;
  // Currency wins over whole and Double unless a date takes part, and shaped() rounds it to four
  // decimals as scaled ten-thousandths.
  const bool currency = (a.kind() == Value::Kind::Currency || b.kind() == Value::Kind::Currency) &&
                        (a.isNumeric() && b.isNumeric()) && !date;
  auto shaped = [&](double r) -> Value {
    if (currency) return Value::currency(Currency{static_cast<int64_t>(std::llround(r * 10000.0))});
    if (whole) return wholeOrDouble(r);
    return Value::dbl(r);
  };
  switch (op) {
    case BinaryOp::Add:
      // A date plus a number is a date: 41013 + 1.5 gives 41014.5, a day and twelve hours later.
      if (date) return Value::dateTime(DateTime{x + y});
      return shaped(x + y);
    case BinaryOp::Sub:
      // Date minus number gives a date; date minus date, or number minus date, gives the
      // difference in days as a Double.
      if (a.kind() == Value::Kind::DateTime && b.kind() != Value::Kind::DateTime) {
        return Value::dateTime(DateTime{x - y});
      }
      if (date) return Value::dbl(x - y);
      return shaped(x - y);
    case BinaryOp::Mul: return shaped(x * y);
    case BinaryOp::Div:
      // Division yields a Double even for 6 / 3, and a zero divisor raises error 11.
      if (y == 0) throw Error(11, "Division by zero.");
      return Value::dbl(x / y);
    case BinaryOp::IntDiv:
    case BinaryOp::Mod: {
      const double rx = roundEven(x);
      const double ry = roundEven(y);
      if (ry == 0) throw Error(11, "Division by zero.");
      if (op == BinaryOp::IntDiv) return wholeOrDouble(std::trunc(rx / ry));
      return wholeOrDouble(std::fmod(rx, ry));
    }
    // Power always yields a Double, whatever the operand kinds.
    case BinaryOp::Pow: return Value::dbl(std::pow(x, y));
    default: break;
  }
  throw typeMismatch();
}

Value fromTruth(std::optional<bool> t) {
  return t ? Value::boolean(*t) : Value::null();
}

}  // namespace

bool isAggregate(const Expr& e) {
  return e.kind == Expr::Kind::Function && equalsNoCase(e.name, "count");
}

bool containsAggregate(const Expr& e) {
  if (isAggregate(e)) return true;
  for (const auto& a : e.args) {
    if (containsAggregate(*a)) return true;
  }
  return false;
}

// Count(x) + y is true here; Count(x) + 1 is false.
bool readsColumnOutsideAggregate(const Expr& e) {
  if (isAggregate(e)) return false;
  if (e.kind == Expr::Kind::Column) return true;
  for (const auto& a : e.args) {
    if (readsColumnOutsideAggregate(*a)) return true;
  }
  return false;
}

// Parameters and literals are constant; any column or Count anywhere in the tree is not.
bool isConstant(const Expr& e) {
  if (e.kind == Expr::Kind::Column || isAggregate(e)) return false;
  for (const auto& a : e.args) {
    if (!isConstant(*a)) return false;
  }
  return true;
}

bool containsParameter(const Expr& e) {
  // A column counts here as well as a parameter.
  if (e.kind == Expr::Kind::Parameter || e.kind == Expr::Kind::Column) return true;
  for (const auto& a : e.args) {
    if (containsParameter(*a)) return true;
  }
  return false;
}

void markColumns(const Expr& e, std::vector<bool>& read) {
  // Negative or out-of-range column indexes are skipped rather than marked.
  if (e.kind == Expr::Kind::Column && e.column >= 0 && static_cast<size_t>(e.column) < read.size()) {
    read[static_cast<size_t>(e.column)] = true;
  }
  for (const auto& a : e.args) markColumns(*a, read);
}

Value Evaluator::evaluate(const Expr& e, const Row& row) const {
  switch (e.kind) {
    case Expr::Kind::Literal: return e.value;
    case Expr::Kind::Column:
      // A column past the end of the row reads as Null.
      return static_cast<size_t>(e.column) < row.size() ? row[static_cast<size_t>(e.column)]
                                                         : Value::null();
    case Expr::Kind::Parameter: return parameters_[static_cast<size_t>(e.slot)];
    case Expr::Kind::Negate: {
      Value v = evaluate(*e.args[0], row);
      if (v.isNull()) return v;
      // Currency negates its scaled integer exactly, with no trip through double.
      if (v.kind() == Value::Kind::Currency) {
        return Value::currency(Currency{-v.asCurrency().scaled});
      }
      const double d = -numberOf(v);
      // A whole kind stays Long when the result fits, but -(-2147483648) becomes Double
      // 2147483648.
      return isWholeKind(v.kind()) ? wholeOrDouble(d) : Value::dbl(d);
    }
    case Expr::Kind::Not: {
      Value v = evaluate(*e.args[0], row);
      if (v.isNull()) return v;
      // Not of Null stays Null.
      return Value::boolean(!truthOf(v));
    }
    case Expr::Kind::Binary: return binary(e, row);
    case Expr::Kind::IsNull: {
      const bool isNull = evaluate(*e.args[0], row).isNull();
      // Never Null; e.negated turns the test into IS NOT NULL.
      return Value::boolean(isNull != e.negated);
    }
    case Expr::Kind::InList: {
      const Value v = evaluate(*e.args[0], row);
      if (v.isNull()) return v;
      bool sawNull = false;
      // A match wins even after a Null comparison: 1 IN (Null, 1) is True, 1 IN (Null, 2) is Null,
      // and 1 NOT IN (2, 3) is True.
      for (size_t i = 1; i < e.args.size(); ++i) {
        auto c = compareValues(v, evaluate(*e.args[i], row), compare_);
        if (!c) sawNull = true;
        else if (*c == 0) return Value::boolean(!e.negated);
      }
      return sawNull ? Value::null() : Value::boolean(e.negated);
    }
    case Expr::Kind::Between: {
      const Value v = evaluate(*e.args[0], row);
      auto low = compareValues(v, evaluate(*e.args[1], row), compare_);
      auto high = compareValues(v, evaluate(*e.args[2], row), compare_);
      // A Null from either bound's comparison makes the whole Between Null.
      if (!low || !high) return Value::null();
      return Value::boolean((*low >= 0 && *high <= 0) != e.negated);
    }
    case Expr::Kind::Function: return call(e, row);
  }
  return Value::null();
}

bool Evaluator::holds(const Expr& condition, const Row& row) const {
  const Value v = evaluate(condition, row);
  // A Null condition does not hold, the same as False.
  return !v.isNull() && truthOf(v);
}

Value Evaluator::logical(const Expr& e, const Row& row) const {
  auto truth = [&](const Expr& x) -> std::optional<bool> {
    const Value v = evaluate(x, row);
    if (v.isNull()) return std::nullopt;
    return truthOf(v);
  };
  const std::optional<bool> l = truth(*e.args[0]);
  // And: False on either side wins over Null, and the right side is skipped when the left is
  // False; both True gives True, anything else Null.
  if (e.op == BinaryOp::And) {
    if (l == false) return Value::boolean(false);
    const std::optional<bool> r = truth(*e.args[1]);
    if (r == false) return Value::boolean(false);
    return fromTruth(l && r ? std::optional<bool>(true) : std::nullopt);
  }
  // Or: True on either side wins and skips the right side when the left is True; both False gives
  // False, otherwise Null.
  if (l == true) return Value::boolean(true);
  const std::optional<bool> r = truth(*e.args[1]);
  if (r == true) return Value::boolean(true);
  return fromTruth(l && r ? std::optional<bool>(false) : std::nullopt);
}

Value Evaluator::binary(const Expr& e, const Row& row) const {
  if (e.op == BinaryOp::And || e.op == BinaryOp::Or) return logical(e, row);
  const Value a = evaluate(*e.args[0], row);
  const Value b = evaluate(*e.args[1], row);
  switch (e.op) {
    case BinaryOp::Concat:
      // One Null side concatenates as empty text, so 'a' & Null is 'a'; only two Nulls give Null.
      if (a.isNull() && b.isNull()) return Value::null();
      return Value::text((a.isNull() ? "" : textOf(a)) + (b.isNull() ? "" : textOf(b)));
    case BinaryOp::Like:
      if (a.isNull() || b.isNull()) return Value::null();
      return Value::boolean(likeMatch(textOf(a), textOf(b)));
    case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt:
    case BinaryOp::Le: case BinaryOp::Gt: case BinaryOp::Ge: {
      // Comparisons use the evaluator's compare_ mode; an undecidable result, as with a Null side,
      // gives Null.
      const auto c = compareValues(a, b, compare_);
      if (!c) return Value::null();
      switch (e.op) {
        case BinaryOp::Eq: return Value::boolean(*c == 0);
        case BinaryOp::Ne: return Value::boolean(*c != 0);
        case BinaryOp::Lt: return Value::boolean(*c < 0);
        case BinaryOp::Le: return Value::boolean(*c <= 0);
        case BinaryOp::Gt: return Value::boolean(*c > 0);
        default: return Value::boolean(*c >= 0);
      }
    }
    default:
      // Arithmetic with a Null operand gives Null before any type check.
      if (a.isNull() || b.isNull()) return Value::null();
      return arithmetic(e.op, a, b);
  }
}

Value Evaluator::call(const Expr& e, const Row& row) const {
  if (isAggregate(e)) {
    // Count's value is looked up by the node's address; when there is no map or no entry for this
    // node, error kAggregateMix is raised.
    if (aggregates_) {
      auto it = aggregates_->find(&e);
      if (it != aggregates_->end()) return it->second;
    }
    throw Error(err::kAggregateMix,
                "You tried to execute a query that does not include the specified expression '" +
                    e.text + "' as part of an aggregate function.");
  }
  if (equalsNoCase(e.name, "len")) {
    if (e.args.size() != 1) {
      throw Error(3075, "Wrong number of arguments used with function in query expression '" +
                            e.text + "'.");
    }
    const Value v = evaluate(*e.args[0], row);
    if (v.isNull()) return v;
    // Len measures the character count of the value's text form, not its byte length.
    return Value::longInt(static_cast<int32_t>(characterCount(textOf(v))));
  }
  // Any function other than Count and Len raises undefined function.
  throw Error(err::kUndefinedFunction, "Undefined function '" + e.name + "' in expression.");
}

}  // namespace jet::sql
