// Evaluates bound expressions (binder.h) over one row with Jet's semantics:
// Null propagates through arithmetic and comparisons, `&` treats Null as
// empty text, Yes/No is -1 / 0, And / Or / Not use three-valued logic, and
// a condition holds only when it is true (Null does not hold).
#pragma once

#include <unordered_map>
#include <vector>

#include "jet/sql/ast.h"
#include "jet/sql/value_ops.h"

namespace jet::sql {

class Evaluator {
 public:
  // `parameters`: one value per parameter slot. Both must outlive this.
  Evaluator(TextCompare compare, const std::vector<Value>& parameters)
      : compare_(std::move(compare)), parameters_(parameters) {}

  // Values of the aggregate calls (Count) of a statement, by node.
  void setAggregates(const std::unordered_map<const Expr*, Value>* aggregates) {
    aggregates_ = aggregates;
  }

  Value evaluate(const Expr& e, const Row& row) const;
  bool holds(const Expr& condition, const Row& row) const;
  const TextCompare& compare() const { return compare_; }

 private:
  Value binary(const Expr& e, const Row& row) const;
  Value logical(const Expr& e, const Row& row) const;
  Value call(const Expr& e, const Row& row) const;

  TextCompare compare_;
  const std::vector<Value>& parameters_;
  const std::unordered_map<const Expr*, Value>* aggregates_ = nullptr;
};

// Whether `e` is a call of an aggregate function (Count).
bool isAggregate(const Expr& e);
// Whether `e` contains an aggregate call anywhere.
bool containsAggregate(const Expr& e);
// Whether `e` reads a column outside an aggregate call.
bool readsColumnOutsideAggregate(const Expr& e);
// Whether `e` reads no column at all (literals and parameters only).
bool isConstant(const Expr& e);
// Whether `e` contains a parameter.
bool containsParameter(const Expr& e);
// Marks in `read` (a flag per table column) every column `e` reads.
void markColumns(const Expr& e, std::vector<bool>& read);

}  // namespace jet::sql
