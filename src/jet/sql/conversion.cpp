/*
 * Turns a value into the kind a column stores. storesAsIs decides whether any work is needed.
 * convertForColumn handles text, binary and GUID columns directly; for every other column it
 * reduces the value to a double through numberOf, then checks the range and rounds into the target
 * kind, giving Null where the value is unreadable or out of range. convertInPlace wraps this so
 * that a value already fit for the column is left untouched.
 */
#include "jet/sql/conversion.h"

#include <cmath>
#include <limits>

#include "jet/sql/date_text.h"
#include "jet/sql/lexer.h"
#include "jet/sql/value_ops.h"

namespace jet::sql {

namespace {

// Text is tried as a truth word first (true/yes give -1, false/no give 0), then as a number, then
// as a date, whose day count is used. Null, binary and GUID values give nullopt.
std::optional<double> numberOf(const Value& v) {
  if (v.isNumeric()) return v.toDouble();
  if (v.isText()) {
    if (equalsNoCase(v.asText(), "true") || equalsNoCase(v.asText(), "yes")) return -1.0;
    if (equalsNoCase(v.asText(), "false") || equalsNoCase(v.asText(), "no")) return 0.0;
    if (auto n = numberFromText(v.asText())) return n;
    if (auto d = parseDateLiteral(v.asText())) return d->days;
  }
  return std::nullopt;
}

std::optional<int64_t> wholeIn(double d, double lo, double hi) {
  if (!std::isfinite(d)) return std::nullopt;
  // In the default rounding mode nearbyint rounds half to even, so 2.5 becomes 2 and 3.5 becomes
  // 4. NaN and infinities are rejected before this step.
  const double r = std::nearbyint(d);
  if (r < lo || r > hi) return std::nullopt;
  return static_cast<int64_t>(r);
}

// The first `characters` code points of UTF-8 text.
std::string cut(const std::string& text, size_t characters) {
  // Only lead bytes are counted, since continuation bytes match 10xxxxxx; the text is cut just
  // before lead byte number characters+1. For example, "héllo" cut to 2 reaches 'l' at byte 3 with
  // seen == 2 and returns "hé", which is 3 bytes.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == characters) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace

bool storesAsIs(const Value& v, const ColumnDef& column) {
  using Kind = Value::Kind;
  if (v.isNull()) return true;
  switch (column.type) {
    // The size limit is compared in bytes, and a size of 0 means no limit. Text over the limit
    // goes on to convertForColumn, which cuts it by code points.
    case ColumnType::Text: return v.isText() && (column.size == 0 || v.asText().size() <= column.size);
    case ColumnType::Memo: return v.isText();
    case ColumnType::Binary:
    case ColumnType::OLE: return v.kind() == Kind::Binary;
    case ColumnType::Guid: return v.kind() == Kind::Guid;
    case ColumnType::Numeric: return v.kind() == Kind::Decimal;
    case ColumnType::Boolean: return v.kind() == Kind::Boolean;
    case ColumnType::Byte: return v.kind() == Kind::Byte;
    case ColumnType::Integer: return v.kind() == Kind::Integer;
    case ColumnType::Long: return v.kind() == Kind::Long;
    case ColumnType::Currency: return v.kind() == Kind::Currency;
    case ColumnType::Single: return v.kind() == Kind::Single;
    case ColumnType::Double: return v.kind() == Kind::Double;
    case ColumnType::DateTime: return v.kind() == Kind::DateTime;
  }
  // This is reached only by a column type that the switch does not list.
  return false;
}

void convertInPlace(Value& v, const ColumnDef& column) {
  // When the column takes the value as it is, no move or assignment happens, so the text keeps its
  // buffer.
  if (!storesAsIs(v, column)) v = convertForColumn(std::move(v), column);
}

Value convertForColumn(Value v, const ColumnDef& column) {
  if (storesAsIs(v, column)) return v;
  switch (column.type) {
    case ColumnType::Text: {
      std::string text = textOf(v);
      // A size of 0 leaves the text whole.
      return Value::text(column.size > 0 ? cut(text, column.size) : text);
    }
    case ColumnType::Memo: return Value::text(textOf(v));
    case ColumnType::Binary:
    case ColumnType::OLE:
      // Text is stored as its raw bytes; any other kind becomes Null.
      if (v.isText()) return Value::binary(Bytes(v.asText().begin(), v.asText().end()));
      return Value::null();
    case ColumnType::Guid: return Value::null();
    default: break;
  }
  const auto n = numberOf(v);
  if (!n) return Value::null();
  const double d = *n;
  switch (column.type) {
    // Any non-zero number is true, including 0.5 and -1.
    case ColumnType::Boolean: return Value::boolean(d != 0);
    case ColumnType::Byte:
      if (auto w = wholeIn(d, 0, 255)) return Value::byte(static_cast<uint8_t>(*w));
      return Value::null();
    case ColumnType::Integer:
      if (auto w = wholeIn(d, -32768, 32767)) return Value::integer(static_cast<int16_t>(*w));
      return Value::null();
    case ColumnType::Long:
      if (auto w = wholeIn(d, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max())) {
        return Value::longInt(static_cast<int32_t>(*w));
      }
      return Value::null();
    case ColumnType::Currency:
      // The bound keeps d * 10000 below about 9.2e18, inside the 64-bit range of llround. The
      // amount is stored in ten-thousandths, and llround rounds half away from zero, so 1.23455
      // gives 12346.
      if (std::fabs(d) > 9.2e14) return Value::null();
      return Value::currency(Currency{std::llround(d * 10000.0)});
    case ColumnType::Single: return Value::single(static_cast<float>(d));
    case ColumnType::Double: return Value::dbl(d);
    case ColumnType::DateTime: return Value::dateTime(DateTime{d});
    case ColumnType::Numeric: {
      Decimal dec;
      // A precision of 0 falls back to 18. The magnitude is the rounded absolute value shifted by
      // the scale: for d = -3.456 at scale 2, scaled is 345.6, the magnitude is 346 and negative
      // is true.
      dec.precision = column.precision ? column.precision : 18;
      dec.scale = column.scale;
      const double scaled = std::fabs(d) * std::pow(10.0, column.scale);
      if (!std::isfinite(scaled) || scaled >= 1e28) return Value::null();
      dec.negative = d < 0;
      dec.magnitude = static_cast<unsigned __int128>(std::nearbyint(scaled));
      return Value::decimal(dec);
    }
    default: return Value::null();
  }
}

}  // namespace jet::sql
