/*
 * Recognises and converts the decimal text the options table may hold, and rounds a number to a
 * 32-bit whole number or raises Overflow.
 */
#include "core/numeric_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/field_format.h"
#include "jet/error.h"

namespace core {

namespace {

// The cast keeps bytes above 127 from reaching isdigit as negative values.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool isNumericText(const std::string& text) {
  const std::string t = trimBlanks(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  // Digits before and after the point count together, so ".5" and "5." pass while "." and "-"
  // fail.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

double parseNumericText(const std::string& text) {
  return std::strtod(trimBlanks(text).c_str(), nullptr);
}

int32_t toWholeNumber(double value) {
  const double rounded = std::nearbyint(value);  // default mode: halves to even
  // The negated test also rejects NaN; 2147483647.4 rounds to 2147483647 and passes, while
  // 2147483648 raises.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw jet::Error(jet::err::kOverflow, "Overflow");
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace core
