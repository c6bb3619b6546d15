// Numeric text as the options table stores it: what counts as a number and
// how it becomes a whole number.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// True for a decimal number with optional surrounding blanks, an optional
// sign, digits with an optional fraction, and an optional exponent
// ("12", " -3.5 ", "1e3"). "12abc", "" and "." are not numeric.
bool isNumericText(const std::string& text);

// The number that numeric text denotes. REQUIRES: isNumericText(text).
double parseNumericText(const std::string& text);

// The value rounded to a whole number (halves to even, as the original
// conversion does). Raises jet::Error 6 "Overflow" outside the 32-bit range.
int32_t toWholeNumber(double value);

}  // namespace core
