/*
 * Turns table rows into CSV text. exportCsv writes a header of column names, then one line per
 * scanned row, with each value formatted by appendCsvField according to its kind. Numbers,
 * currency and decimals are written bare. Dates, text, GUIDs and binary values are quoted, with
 * embedded quotes doubled. Dates go from Jet day counts to civil calendar fields by integer
 * arithmetic, and GUIDs to braced hex text. Output collects in a string and goes to the stream in
 * blocks.
 */
#include "jet/csv_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (size_t start = 0;;) {
    size_t quote = text.find('"', start);
    // Each piece is copied up to and including its quote, and one more quote is added after it, so
    // a"b becomes "a""b".
    out.append(text.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - start));
    if (quote == std::string_view::npos) break;
    out += '"';
    start = quote + 1;
  }
  out += '"';
}

// Integers in decimal; floating point in the shortest form that reads back
// as the same value.
template <typename Number>
void appendNumber(std::string& out, Number v) {
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back as the same value; 64 bytes
  // covers any integer, float or double.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, result.ptr);
}

void appendCurrency(std::string& out, Currency c) {
  // Magnitude without overflow for INT64_MIN.
  const uint64_t magnitude = c.scaled < 0 ? 0 - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
  if (c.scaled < 0) out += '-';
  appendNumber(out, magnitude / 10000);
  const auto fraction = static_cast<unsigned>(magnitude % 10000);
  // The scaled value counts ten-thousandths and always prints four fraction digits, so -12345
  // becomes -1.2345 and 50000 becomes 5.0000.
  const char digits[5] = {'.', static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                          static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
  out.append(digits, sizeof digits);
}

std::string formatDecimal(const Decimal& d) {
  std::string digits;
  unsigned __int128 m = d.magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  if (d.scale > 0) {
    // Zeros are padded so at least one digit stays before the point; magnitude 5 at scale 3
    // becomes 0005 and then 0.005.
    if (digits.size() <= d.scale) digits.insert(0, d.scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - d.scale, ".");
  }
  // A zero magnitude prints no minus sign, so negative zero reads as 0.
  return (d.negative && d.magnitude != 0 ? "-" : "") + digits;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  // The shift counts days from 0000-03-01, so days are grouped in 400-year eras of 146097 days,
  // and the floor division keeps dates before that day correct.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March so the leap day falls at the end of the year; mp 0..9 maps to
  // March..December and 10..11 to January..February of the next year.
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string formatDateTime(DateTime value) {
  constexpr int64_t kEpochTo1970 = 25569;  // days from 1899-12-30 to 1970-01-01
  // Values that are not finite or have more than 1e8 days give an empty field rather than reaching
  // the integer conversions.
  if (!std::isfinite(value.days) || std::fabs(value.days) > 1e8) return "";
  double whole = std::trunc(value.days);
  // The fraction's magnitude is the time of day even for negative values, so -1.25 becomes
  // 1899-12-29 06:00:00.
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(value.days - whole) * 86400.0));
  auto days = static_cast<int64_t>(whole);
  // For example, 0.9999999999 rounds to 86400 seconds and prints as 1899-12-31 00:00:00.
  if (seconds >= 86400) {  // rounded up to midnight: the next calendar day
    seconds -= 86400;
    days += 1;
  }
  int64_t year;
  unsigned month, day;
  civilFromDays(days - kEpochTo1970, year, month, day);
  // Years 100..9999 in Jet's range; the fields are written digit by digit
  // because this runs for every date cell of an export.
  if (year < 0 || year > 9999) return "";
  char text[] = "0000-00-00 00:00:00";
  auto put = [&](int at, int digits, int64_t v) {
    for (int i = digits - 1; i >= 0; --i, v /= 10) text[at + i] = static_cast<char>('0' + v % 10);
  };
  put(0, 4, year);
  put(5, 2, month);
  put(8, 2, day);
  put(11, 2, seconds / 3600);
  put(14, 2, seconds / 60 % 60);
  put(17, 2, seconds % 60);
  return text;
}

std::string formatGuid(const Guid& guid) {
  const auto& b = guid.bytes;
  char buffer[40];
  // The first three groups print their bytes in reverse order, the last two in stored order, in
  // upper-case hex inside braces.
  std::snprintf(buffer, sizeof buffer, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buffer;
}

void appendCsvField(std::string& out, const Value& value) {
  switch (value.kind()) {
    // Null writes nothing, which leaves an empty field; an unprintable date instead gives a quoted
    // empty string.
    case Value::Kind::Null: break;
    case Value::Kind::Boolean: out += value.asBool() ? '1' : '0'; break;
    case Value::Kind::Byte: appendNumber(out, value.asByte()); break;
    case Value::Kind::Integer: appendNumber(out, value.asInteger()); break;
    case Value::Kind::Long: appendNumber(out, value.asLong()); break;
    case Value::Kind::Currency: appendCurrency(out, value.asCurrency()); break;
    case Value::Kind::Single: appendNumber(out, value.asSingle()); break;
    case Value::Kind::Double: appendNumber(out, value.asDouble()); break;
    case Value::Kind::Decimal: out += formatDecimal(value.asDecimal()); break;
    case Value::Kind::DateTime: appendQuoted(out, formatDateTime(value.asDateTime())); break;
    case Value::Kind::Text: appendQuoted(out, value.asText()); break;
    case Value::Kind::Guid: appendQuoted(out, formatGuid(value.asGuid())); break;
    case Value::Kind::Binary: {
      const Bytes& bytes = value.asBinary();
      // Binary bytes are written as they are, inside quotes, with any quote byte doubled.
      appendQuoted(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      break;
    }
  }
}

std::string csvField(const Value& value) {
  std::string out;
  appendCsvField(out, value);
  return out;
}

void exportCsv(const Table& table, std::ostream& out) {
  // Rows collect in one buffer written in large blocks.
  constexpr size_t kFlushAt = 1 << 16;
  std::string buffer;
  // Room for twice the flush size keeps one row that crosses the limit from reallocating the
  // buffer.
  buffer.reserve(kFlushAt * 2);
  const auto& columns = table.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) buffer += ',';
    // Column names in the header line are not quoted.
    buffer += columns[i].name;
  }
  buffer += '\n';
  auto cursor = table.scan();
  while (cursor->next()) {
    const Row& row = cursor->row();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) buffer += ',';
      appendCsvField(buffer, row[i]);
    }
    buffer += '\n';
    if (buffer.size() >= kFlushAt) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  // The final write sends whatever remains below the flush size, including the header line when
  // the table has no rows.
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

}  // namespace jet
