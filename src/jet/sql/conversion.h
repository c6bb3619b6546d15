// Converts a value to the type of the column that stores it, as an action
// query does: numbers round to whole types (half to even), text reads as a
// number or date where it can, Yes/No stores non-zero as true, and text
// longer than the column is cut to its size. A value that cannot become
// the column's type gives Null (Jet's "type conversion failure", which an
// action query run without options stores as Null).
#pragma once

#include "jet/database.h"
#include "jet/value.h"

namespace jet::sql {

// Whether the column stores `v` as it is: Null, or a value of the column's
// kind that fits it (convertForColumn then gives `v` back).
bool storesAsIs(const Value& v, const ColumnDef& column);
Value convertForColumn(Value v, const ColumnDef& column);
// The same in place: a value the column takes as it is stays untouched, so
// a row buffer refilled row after row keeps its texts' memory.
void convertInPlace(Value& v, const ColumnDef& column);

}  // namespace jet::sql
