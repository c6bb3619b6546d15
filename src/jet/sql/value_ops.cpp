/*
 * Carries out Jet's value rules for expressions: ordering two values with type coercion, the truth
 * of a value in a condition, reading text as a number and writing any value as text. compareValues
 * sends text-against-number cases through numberFromText, and compareForSort adds the Null
 * ordering on top of it. textOf uses the file-local formatters, and every path through them goes
 * through trimZeros to drop a fractional part's trailing zeros.
 */
#include "jet/sql/value_ops.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "jet/sql/date_text.h"
#include "jet/sql/errors.h"

namespace jet::sql {

namespace {

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int compareBytes(const Bytes& a, const Bytes& b) {
  const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  if (less) return -1;
  return a == b ? 0 : 1;
}

// Only text with a decimal point loses zeros, so "100" stays whole. "1.500" becomes "1.5" and
// "2.000" becomes "2".
std::string trimZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string formatDouble(double d, int digits) {
  char buf[40];
  // %G picks fixed or exponent notation for `digits` significant digits and writes an uppercase E.
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  std::string s(buf);
  const size_t e = s.find('E');
  if (e == std::string::npos) return trimZeros(s);
  // 1.5E+20: mantissa without trailing zeros, exponent without leading ones.
  std::string mantissa = trimZeros(s.substr(0, e));
  std::string exponent = s.substr(e + 1);
  const char expSign = exponent[0];
  exponent = exponent.substr(1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "E" + expSign + exponent;
}

// `magnitude` holds the value times 10^scale. With magnitude 12345 and scale 4, the digits "12345"
// become "1.2345". Magnitude 5 is zero-padded to "00005" and gives "0.0005". Magnitude 10000 gives
// "1.0000", which trims to "1".
std::string formatScaled(unsigned __int128 magnitude, int scale, bool negative) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (scale > 0) {
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - scale, '.');
    digits = trimZeros(digits);
  }
  // A value that prints as zero gets no minus sign, so negative zero prints as "0".
  if (negative && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

std::optional<double> numberFromText(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // The whole trimmed text must be consumed. "12abc" fails here.
  if (end != s.c_str() + s.size()) return std::nullopt;
  // strtod also reads "inf", "nan" and hex; Jet reads none of them.
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
        c != 'e' && c != 'E')
      return std::nullopt;
  }
  return d;
}

std::optional<int> compareValues(const Value& a, const Value& b, const TextCompare& compare) {
  if (a.isNull() || b.isNull()) return std::nullopt;
  if (a.isText() && b.isText()) {
    const int c = compare(a.asText(), b.asText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.isNumeric() && b.isNumeric()) {
    // Two Currency values are compared on their scaled integers, so exact four-decimal amounts are
    // never rounded through double.
    if (a.kind() == Value::Kind::Currency && b.kind() == Value::Kind::Currency) {
      const int64_t x = a.asCurrency().scaled;
      const int64_t y = b.asCurrency().scaled;
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Every other numeric pairing, Currency with Double included, is compared through the sign of
    // the difference of the doubles.
    return sign(a.toDouble() - b.toDouble());
  }
  if (a.isText() && b.isNumeric()) {
    auto n = numberFromText(a.asText());
    if (!n) throw criteriaTypeMismatch();
    return sign(*n - b.toDouble());
  }
  if (a.isNumeric() && b.isText()) {
    // Number against text is answered by the swapped comparison, with the sign negated.
    auto r = compareValues(b, a, compare);
    return r ? std::optional<int>(-*r) : std::nullopt;
  }
  if (a.kind() == Value::Kind::Binary && b.kind() == Value::Kind::Binary) {
    return compareBytes(a.asBinary(), b.asBinary());
  }
  if (a.kind() == Value::Kind::Guid && b.kind() == Value::Kind::Guid) {
    const auto& x = a.asGuid().bytes;
    const auto& y = b.asGuid().bytes;
    return compareBytes(Bytes(x.begin(), x.end()), Bytes(y.begin(), y.end()));
  }
  throw criteriaTypeMismatch();
}

int compareForSort(const Value& a, const Value& b, const TextCompare& compare) {
  // Both Null gives 0-0=0. A Null a against a value gives 0-1=-1, so the Null sorts first. Only
  // when neither is Null is compareValues' result dereferenced.
  if (a.isNull() || b.isNull()) return (a.isNull() ? 0 : 1) - (b.isNull() ? 0 : 1);
  return *compareValues(a, b, compare);
}

bool truthOf(const Value& v) {
  if (v.isNumeric()) return v.toDouble() != 0;
  if (v.isText()) {
    auto n = numberFromText(v.asText());
    if (!n) throw Error(err::kTypeMismatch, "Type mismatch.");
    return *n != 0;
  }
  throw Error(err::kTypeMismatch, "Type mismatch.");
}

std::string textOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return {};
    case Value::Kind::Boolean: return v.asBool() ? "-1" : "0";
    case Value::Kind::Byte: return std::to_string(v.asByte());
    case Value::Kind::Integer: return std::to_string(v.asInteger());
    case Value::Kind::Long: return std::to_string(v.asLong());
    case Value::Kind::Currency: {
      const int64_t s = v.asCurrency().scaled;
      // The negation is done in 128 bits, so the most negative int64 still has a representable
      // magnitude.
      const auto magnitude = static_cast<unsigned __int128>(s < 0 ? -static_cast<__int128>(s) : s);
      // Currency always carries four decimal places in `scaled`. A scaled value of -25000 prints
      // as "-2.5".
      return formatScaled(magnitude, 4, s < 0);
    }
    case Value::Kind::Single: return formatDouble(v.asSingle(), 7);
    case Value::Kind::Double: return formatDouble(v.asDouble(), 15);
    case Value::Kind::DateTime: return formatDate(v.asDateTime());
    case Value::Kind::Text: return v.asText();
    case Value::Kind::Binary: return std::string(v.asBinary().begin(), v.asBinary().end());
    case Value::Kind::Guid: {
      // {00112233-4455-6677-8899-AABBCCDDEEFF}: the first three groups are
      // stored little-endian.
      static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1,
                                       10, 11, 12, 13, 14, 15};
      std::string out = "{";
      char buf[3];
      // Negative entries of kOrder write the group dashes. Each other entry names the stored byte
      // printed next, as two uppercase hex digits.
      for (int i : kOrder) {
        if (i < 0) {
          out += '-';
          continue;
        }
        std::snprintf(buf, sizeof buf, "%02X", v.asGuid().bytes[static_cast<size_t>(i)]);
        out += buf;
      }
      return out + "}";
    }
    case Value::Kind::Decimal: {
      const Decimal& d = v.asDecimal();
      return formatScaled(d.magnitude, d.scale, d.negative);
    }
  }
  return {};
}

size_t characterCount(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) {
    // Only UTF-8 continuation bytes (10xxxxxx) are skipped, so each lead byte counts one code
    // point. "é", stored as 0xC3 0xA9, counts 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace jet::sql
