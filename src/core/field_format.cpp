/*
 * Turns jet values into display text and pads numbers with zeros. The Value overload of zeroPad
 * goes through valueText and trimBlanks; both overloads end in padDigits, which puts the minus
 * sign over the first pad zero.
 */
#include "core/field_format.h"

#include <cmath>
#include <cstdio>

#include "core/numeric_text.h"

namespace core {

std::string trimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string valueText(const jet::Value& value) {
  using Kind = jet::Value::Kind;
  switch (value.kind()) {
    case Kind::Null:
      return {};
    case Kind::Text:
      return value.asText();
    case Kind::Boolean:
      return value.asBool() ? "True" : "False";
    default:
      break;
  }
  if (!value.isNumeric()) return {};
  const double d = value.toDouble();
  // Whole numbers below 1e15 print without a fraction (42.0 gives "42"); fractions and larger
  // magnitudes use %.15g (0.1 gives "0.1").
  if (std::nearbyint(d) == d && std::fabs(d) < 1e15) {
    return std::to_string(static_cast<long long>(d));
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

namespace {

std::string padDigits(std::string digits, bool negative, int width) {
  const auto w = static_cast<size_t>(width < 0 ? 0 : width);
  // Digits that already fill the width get the sign in front: "123" at width 2 gives "-123".
  if (digits.size() >= w) return negative ? "-" + digits : digits;
  digits.insert(0, w - digits.size(), '0');
  // "5" at width 3 becomes "005" and then "-05", so the sign takes one pad place.
  if (negative) digits[0] = '-';
  return digits;
}

}  // namespace

std::string zeroPad(long long value, int width) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also covers the smallest long long, whose magnitude does not
  // fit in a long long.
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return padDigits(std::to_string(magnitude), negative, width);
}

std::string zeroPad(const jet::Value& value, int width) {
  if (value.isNull()) return zeroPad(0LL, width);
  std::string text = trimBlanks(valueText(value));
  if (text.empty()) return zeroPad(0LL, width);
  bool negative = false;
  if (value.isNumeric()) {
    negative = value.toDouble() < 0;
  } else if (isNumericText(text)) {
    negative = parseNumericText(text) < 0;
  }
  // The sign is cut from the text so padDigits sees only digits; the sign comes back from the
  // negative flag.
  if (negative) text = trimBlanks(text.substr(text.find('-') + 1));
  return padDigits(text, negative, width);
}

const jet::Value& blankIfNull(const jet::Value& value) {
  static const jet::Value space = jet::Value::text(" ");
  // Empty text is treated like null, so both become the shared single space.
  if (value.isNull() || (value.isText() && value.asText().empty())) return space;
  return value;
}

}  // namespace core
