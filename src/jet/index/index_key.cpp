#include "jet/index/index_key.h"

#include <bit>
#include <cmath>
#include <string>

#include "jet/error.h"
#include "jet/index/collation.h"
#include "jet/index/index_page.h"

namespace jet {
namespace {

constexpr uint8_t kAscendingFlag = 0x7F;
constexpr uint8_t kDescendingFlag = 0x80;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescendingNull = 0xFF;
// Yes/No columns are never null; their value is in the flag byte alone.
constexpr uint8_t kAscendingYes = 0x00;
constexpr uint8_t kAscendingNo = 0xFF;
// A B-tree node page must hold at least two entries (key, row pointer and
// child pointer) for splits to work, which bounds a key. Access-written
// files hold text keys well beyond 510 bytes uncut, so no shorter limit
// applies.
size_t maxKeyBytes(Format format) { return entryCapacity(format) / 2 - 8; }
// Binary values are keyed in groups of 8 bytes, each followed by the count
// of bytes it holds.
constexpr size_t kBinaryGroup = 8;

// REQUIRES: bytes <= 8.
void appendBigEndian(std::vector<uint8_t>& out, uint64_t v, size_t bytes) {
  // Gathered first, so that the key grows once.
  uint8_t gathered[8];
  for (size_t i = 0; i < bytes; ++i) gathered[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  out.insert(out.end(), gathered, gathered + bytes);
}

// Signed integers: big-endian with the sign bit flipped, so negative numbers
// sort before positive ones.
void appendSigned(std::vector<uint8_t>& out, int64_t v, size_t bytes) {
  const uint64_t signBit = uint64_t{1} << (8 * bytes - 1);
  appendBigEndian(out, static_cast<uint64_t>(v) ^ signBit, bytes);
}

// IEEE numbers: positive ones with the sign bit flipped, negative ones with
// every bit inverted, so byte order is numeric order.
void appendFloating(std::vector<uint8_t>& out, uint64_t bits, size_t bytes) {
  const uint64_t signBit = uint64_t{1} << (8 * bytes - 1);
  const uint64_t mask = bytes == 8 ? ~uint64_t{0} : (signBit << 1) - 1;
  bits = (bits & signBit) != 0 ? ~bits & mask : bits ^ signBit;
  appendBigEndian(out, bits, bytes);
}

[[noreturn]] void refuseValue(ColumnType type, const char* why) {
  throw Error(err::kDataTypeMismatch, std::string("Index key: ") + why + " (column type " +
                                          std::to_string(static_cast<int>(type)) + ")");
}

double numericValue(ColumnType type, const Value& value) {
  if (!value.isNumeric()) refuseValue(type, "the value is not a number");
  return value.toDouble();
}

int64_t integralValue(ColumnType type, const Value& value, int64_t low, int64_t high) {
  double v = numericValue(type, value);
  if (v != std::trunc(v) || v < static_cast<double>(low) || v > static_cast<double>(high))
    refuseValue(type, "the number does not fit the column");
  return static_cast<int64_t>(v);
}

void appendValueBytes(Format format, ColumnType type, const Value& value,
                      std::vector<uint8_t>& out) {
  switch (type) {
    case ColumnType::Byte:
      out.push_back(static_cast<uint8_t>(integralValue(type, value, 0, 255)));
      return;
    case ColumnType::Integer:
      appendSigned(out, integralValue(type, value, INT16_MIN, INT16_MAX), 2);
      return;
    case ColumnType::Long:
      appendSigned(out, integralValue(type, value, INT32_MIN, INT32_MAX), 4);
      return;
    case ColumnType::Currency: {
      int64_t scaled = 0;
      if (value.kind() == Value::Kind::Currency)
        scaled = value.asCurrency().scaled;
      else
        scaled = static_cast<int64_t>(std::llround(numericValue(type, value) * 10000.0));
      appendSigned(out, scaled, 8);
      return;
    }
    case ColumnType::Single: {
      float f = value.kind() == Value::Kind::Single ? value.asSingle()
                                                    : static_cast<float>(numericValue(type, value));
      appendFloating(out, std::bit_cast<uint32_t>(f), 4);
      return;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      double d = value.kind() == Value::Kind::DateTime ? value.asDateTime().days
                                                       : numericValue(type, value);
      appendFloating(out, std::bit_cast<uint64_t>(d), 8);
      return;
    }
    case ColumnType::Text:
    case ColumnType::Memo: {
      if (!value.isText()) refuseValue(type, "the value is not text");
      appendTextIndexKey(format, value.asText(), out);
      return;
    }
    case ColumnType::Binary: {
      if (value.kind() != Value::Kind::Binary) refuseValue(type, "the value is not binary");
      const Bytes& b = value.asBinary();
      // Only single-group values are keyed: longer ones follow a rule no
      // Access-written file here shows, and a guessed key would be misplaced.
      if (b.empty() || b.size() > kBinaryGroup)
        throw Error(err::kCannotEncode,
                    "Index key: binary values longer than 8 bytes cannot be keyed");
      out.insert(out.end(), b.begin(), b.end());
      out.insert(out.end(), kBinaryGroup - b.size(), 0);
      out.push_back(static_cast<uint8_t>(b.size()));
      return;
    }
    case ColumnType::Boolean:
    case ColumnType::OLE:
    case ColumnType::Guid:
    case ColumnType::Numeric:
      break;
  }
  throw Error(err::kCannotEncode, "Index key: columns of type " +
                                      std::to_string(static_cast<int>(type)) +
                                      " cannot be keyed");
}

}  // namespace

void appendKeyColumn(Format format, const KeyColumnSpec& column, const Value& value,
                     std::vector<uint8_t>& out) {
  if (column.type == ColumnType::Boolean) {
    if (value.isNull()) {
      out.push_back(column.descending ? kDescendingNull : kAscendingNull);
      return;
    }
    const bool yes = value.kind() == Value::Kind::Boolean ? value.asBool()
                                                          : numericValue(column.type, value) != 0;
    const uint8_t flag = yes ? kAscendingYes : kAscendingNo;
    out.push_back(column.descending ? static_cast<uint8_t>(~flag) : flag);
    return;
  }
  if (value.isNull()) {
    out.push_back(column.descending ? kDescendingNull : kAscendingNull);
    return;
  }
  out.push_back(column.descending ? kDescendingFlag : kAscendingFlag);
  const size_t start = out.size();
  appendValueBytes(format, column.type, value, out);
  if (column.descending)
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

void appendNamedKeyColumn(Format format, const KeyColumnSpec& column, const std::string& name, const Value& value,
                          std::vector<uint8_t>& out) {
  try {
    appendKeyColumn(format, column, value, out);
  } catch (const Error& e) {
    // Text keys fail only for a character the file cannot hold.
    if (e.number() != err::kCannotEncode || !value.isText()) throw;
    throw Error(e.number(), e.description() + " (column '" + name + "')");
  }
}

size_t storedKeyBytes(ColumnType type) {
  switch (type) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    default: return 0;
  }
}

namespace {

// appendStoredKeyColumn for `N` stored bytes: the value read as one
// little-endian number, arranged to sort as appendSigned or appendFloating
// arranges it (Byte as it is), and appended big-endian after the flag.
template <size_t N>
void appendStoredNumber(const KeyColumnSpec& column, const uint8_t* stored, std::vector<uint8_t>& out) {
  constexpr uint64_t kSignBit = uint64_t{1} << (8 * N - 1);
  constexpr uint64_t kMask = N == 8 ? ~uint64_t{0} : (kSignBit << 1) - 1;
  uint64_t v = 0;
  for (size_t i = 0; i < N; ++i) v |= uint64_t{stored[i]} << (8 * i);
  switch (column.type) {
    case ColumnType::Byte: break;
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime: v = (v & kSignBit) != 0 ? ~v & kMask : v ^ kSignBit; break;
    default: v ^= kSignBit; break;  // Integer, Long, Currency
  }
  if (column.descending) v = ~v & kMask;
  const size_t at = out.size();
  out.resize(at + 1 + N);
  uint8_t* to = out.data() + at;
  to[0] = column.descending ? kDescendingFlag : kAscendingFlag;
  for (size_t i = 0; i < N; ++i) to[1 + i] = static_cast<uint8_t>(v >> (8 * (N - 1 - i)));
}

}  // namespace

void appendStoredKeyColumn(const KeyColumnSpec& column, std::span<const uint8_t> stored,
                           std::vector<uint8_t>& out) {
  switch (stored.size()) {
    case 1: return appendStoredNumber<1>(column, stored.data(), out);
    case 2: return appendStoredNumber<2>(column, stored.data(), out);
    case 4: return appendStoredNumber<4>(column, stored.data(), out);
    default: return appendStoredNumber<8>(column, stored.data(), out);
  }
}

std::vector<uint8_t> encodeIndexKey(Format format, std::span<const KeyColumnSpec> columns,
                                    std::span<const Value> values) {
  std::vector<uint8_t> key;
  for (size_t i = 0; i < values.size(); ++i) appendKeyColumn(format, columns[i], values[i], key);
  checkIndexKeySize(format, key.size());
  return key;
}

void checkIndexKeySize(Format format, size_t bytes) {
  if (bytes > maxKeyBytes(format))
    throw Error(err::kCannotEncode, "The index key of these values takes " + std::to_string(bytes) +
                                        " bytes; an index entry holds at most " +
                                        std::to_string(maxKeyBytes(format)));
}

}  // namespace jet
