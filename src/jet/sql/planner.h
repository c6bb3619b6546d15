// Chooses how a statement reaches its rows: through an index range when
// the WHERE condition pins an indexed column, otherwise by a scan.
//
// Only the top-level AND terms of the form `column op constant` (constant:
// literals and parameters, either side) count. An index is usable when
// equalities fix a prefix of its columns, optionally followed by a range
// on the next column. The condition is still applied to every row the
// range yields, so the plan only narrows the rows read, never the result.
#pragma once

#include <optional>
#include <vector>

#include "jet/database.h"
#include "jet/sql/ast.h"
#include "jet/sql/evaluator.h"

namespace jet::sql {

struct IndexPlan {
  size_t index = 0;  // position in Table::indexes()
  std::optional<KeyBound> low;
  std::optional<KeyBound> high;
  size_t equalColumns = 0;  // leading index columns fixed by equalities
};

// A term `column = constant` of the WHERE condition (for hashing a table
// that has no usable index).
struct EqualityTerm {
  int column = -1;
  Value value;
};

// The best index range for `where`, or nullopt for a scan. Constants are
// evaluated with `evaluator` and converted to the column's type; a term
// whose constant is Null or does not convert exactly is left to the scan.
std::optional<IndexPlan> planIndex(const Expr* where, const std::vector<ColumnDef>& columns,
                                   const std::vector<IndexDef>& indexes,
                                   const Evaluator& evaluator);

// The equality terms of `where` with their constants evaluated and
// converted (same rules as planIndex).
std::vector<EqualityTerm> equalityTerms(const Expr* where, const std::vector<ColumnDef>& columns,
                                        const Evaluator& evaluator);

// `v` as a value of the column's type when the conversion loses nothing
// (3 as Double 3.0, "12" as Long 12); nullopt otherwise.
std::optional<Value> exactValueFor(const Value& v, const ColumnDef& column);

}  // namespace jet::sql
