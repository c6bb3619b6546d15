// Jet's rules for values inside expressions: comparison with type coercion,
// truth of a value in a condition, text and number conversions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet::sql {

// Text comparison in the database's sort order: <0, 0 or >0.
using TextCompare = std::function<int(std::string_view, std::string_view)>;

// Orders two values as a Jet comparison does: numbers (Yes/No as -1/0,
// dates as days) by value, text in the database's sort order, text against
// a number as a number when the text reads as one. nullopt when either is
// Null (a comparison with Null is Null, never true). Text that does not
// read as a number against a number raises 3464.
std::optional<int> compareValues(const Value& a, const Value& b, const TextCompare& compare);

// Ordering for ORDER BY: Null before every value, otherwise compareValues.
int compareForSort(const Value& a, const Value& b, const TextCompare& compare);

// The truth of a non-Null value in a condition: non-zero numbers are true.
// Text that does not read as a number raises 13 (type mismatch).
bool truthOf(const Value& v);

// The number a text reads as (blanks around it allowed); nullopt otherwise.
std::optional<double> numberFromText(std::string_view text);

// The value as text, as Jet converts it for `&` and len(): whole numbers
// without decimals, others with up to 15 significant digits, Yes/No as
// -1 or 0, dates "m/d/yyyy [h:mm:ss]". REQUIRES: !v.isNull().
std::string textOf(const Value& v);

// Characters (code points) of UTF-8 text.
size_t characterCount(std::string_view utf8);

}  // namespace jet::sql
