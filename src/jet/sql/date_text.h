// Date literals and the text form of dates as Jet SQL writes them.
//
// A date literal is month first ("#4/14/2012#", "#4/14/2012 15:30:12#") or
// ISO ("#2012-04-14#"); two-digit years 0-29 mean 20xx and 30-99 mean 19xx.
// Dates are days since 1899-12-30 with the time as the fraction (value.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet::sql {

// The date of a literal's inner text; nullopt when it is not a valid date.
std::optional<DateTime> parseDateLiteral(std::string_view text);

// "m/d/yyyy", followed by " h:mm:ss" when there is a time of day; a value
// with no date part shows only the time.
std::string formatDate(DateTime d);

}  // namespace jet::sql
