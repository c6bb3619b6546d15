// Formatting helpers shared by every feature that builds text from database
// fields or file names from numbers.
#pragma once

#include <string>

#include "jet/value.h"

namespace core {

// The value's decimal text left-padded with "0" to `width` characters; a
// longer text is returned whole, never cut. Null and empty text count as 0.
// A negative value keeps its sign in the first place ("-05" for (-5, 3)); when
// its digits already fill the width the sign goes in front of them ("-123"
// for (-123, 2)). Non-numeric text is padded as it is, trimmed.
std::string zeroPad(const jet::Value& value, int width);
std::string zeroPad(long long value, int width);

// A null value or an empty text becomes a single space; any other value is
// returned unchanged. The result refers to `value` or to a space that
// lives as long as the program, so a copy loop pays no copy of its own.
const jet::Value& blankIfNull(const jet::Value& value);

// The value as text the way the distributor's programs show it: text as
// stored, whole numbers without a fraction, other numbers in up to 15
// significant digits, Yes/No as "True"/"False", null as "".
std::string valueText(const jet::Value& value);

// Removes leading and trailing blanks (spaces only).
std::string trimBlanks(const std::string& text);

}  // namespace core
