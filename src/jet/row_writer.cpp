#include "jet/row_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

// Above this many characters Jet4 keeps memo text uncompressed.
constexpr size_t kMaxCompressedMemoChars = 1024;

[[noreturn]] void mismatch(const ColumnInfo& column) {
  throw Error(err::kDataTypeMismatch,
              "Data type mismatch: the value does not fit column '" + column.def.name + "'.");
}

[[noreturn]] void overflow(const ColumnInfo& column) {
  throw Error(err::kOverflow, "Overflow: the value is out of range for column '" +
                                  column.def.name + "'.");
}

double numberOf(const ColumnInfo& column, const Value& value) {
  // A Double, the commonest, without the conversion's switch.
  if (value.kind() == Value::Kind::Double) return value.asDouble();
  if (value.isNumeric()) return value.toDouble();
  if (value.isText()) {
    const std::string& text = value.asText();
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(d)) return d;
  }
  mismatch(column);
}

// Whole-number conversion rounds half to even, as Jet's CLng does.
int64_t wholeNumber(const ColumnInfo& column, const Value& value, double low, double high) {
  double d = std::nearbyint(numberOf(column, value));
  if (!(d >= low && d <= high)) overflow(column);
  return static_cast<int64_t>(d);
}

void littleEndian(uint64_t v, size_t size, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + size);
  for (size_t i = 0; i < size; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A whole number of the column's own kind is stored as it is; any other
// goes through wholeNumber. The accessor is a template argument so that
// the common case compiles to a load.
template <Value::Kind kKind, typename T, T (Value::*kOwn)() const>
int64_t ownOrWholeNumber(const ColumnInfo& column, const Value& value) {
  if (value.kind() == kKind) return (value.*kOwn)();
  return wholeNumber(column, value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

// Numeric: a sign byte (0x80 negative), then the 128-bit magnitude as four
// little-endian 32-bit words, most significant word first.
void decimalBytes(const ColumnInfo& column, const Value& value, std::vector<uint8_t>& out) {
  Decimal d;
  uint8_t scale = static_cast<uint8_t>(column.misc >> 8);
  if (value.kind() == Value::Kind::Decimal) {
    d = value.asDecimal();
    while (d.scale < scale) {
      d.magnitude *= 10;
      ++d.scale;
    }
    while (d.scale > scale) {
      d.magnitude /= 10;
      --d.scale;
    }
  } else {
    double n = numberOf(column, value);
    double scaled = std::nearbyint(std::fabs(n) * std::pow(10.0, scale));
    if (!(scaled < 1e28)) overflow(column);
    d.negative = n < 0;
    d.magnitude = static_cast<unsigned __int128>(scaled);
  }
  if (d.magnitude >> 96) overflow(column);
  out.push_back(d.negative && d.magnitude != 0 ? 0x80 : 0x00);
  for (int word = 0; word < 4; ++word) littleEndian(static_cast<uint32_t>(d.magnitude >> (32 * (3 - word))), 4, out);
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void textBytes(Format format, const ColumnInfo& column, const Value& value, bool isMemo,
               std::vector<uint8_t>& out) {
  std::string number;
  if (value.isNumeric()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value.toDouble());
    number = buf;
  } else if (!value.isText()) {
    mismatch(column);
  }
  const std::string& text = value.isText() ? value.asText() : number;
  // ASCII, the common case, is a character a byte in UTF-8, in code page
  // 1252 and in Jet4's compressed form alike.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  size_t chars = ascii ? text.size() : textLength(text);
  if (!isMemo && chars > column.def.size)
    throw Error(err::kFieldTooSmall,
                "The field '" + column.def.name + "' is too small to accept the amount of data "
                "you attempted to add (" + std::to_string(chars) + " characters, at most " +
                std::to_string(column.def.size) + ").");
  bool compress = (column.extFlags & column_ext_flag::kCompressedUnicode) != 0 &&
                  (!isMemo || chars <= kMaxCompressedMemoChars);
  if (ascii && format == Format::Jet3) {
    out.insert(out.end(), text.begin(), text.end());
    return;
  }
  if (ascii && format == Format::Jet4) {
    // Compressed, ASCII without a 0 character is 0xFF 0xFE and its bytes,
    // shorter than two bytes a character once it has three.
    if (compress && chars > 2 && text.find('\0') == std::string::npos) {
      out.push_back(0xFF);
      out.push_back(0xFE);
      out.insert(out.end(), text.begin(), text.end());
      return;
    }
    // Otherwise UCS-2: each character its byte, then 0.
    const size_t at = out.size();
    out.resize(at + 2 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      out[at + 2 * i] = static_cast<uint8_t>(text[i]);
      out[at + 2 * i + 1] = 0;
    }
    return;
  }
  if (format == Format::Jet4 && compress) {
    // Compress only where it saves space, as Access does.
    std::vector<uint8_t> packed = compressUcs2(text);
    if (!packed.empty() && packed.size() < 2 * chars) return append(out, packed);
  }
  try {
    append(out, encodeText(format, text, false));
  } catch (const Error& e) {
    throw Error(e.number(), e.description() + " (column '" + column.def.name + "')");
  }
}

void binaryBytes(const ColumnInfo& column, const Value& value, bool isOle, std::vector<uint8_t>& out) {
  if (value.kind() != Value::Kind::Binary) mismatch(column);
  const Bytes& b = value.asBinary();
  if (!isOle && b.size() > column.def.size)
    throw Error(err::kFieldTooSmall, "The field '" + column.def.name +
                                         "' is too small to accept the amount of data you "
                                         "attempted to add.");
  out.insert(out.end(), b.begin(), b.end());
}

// The stored bytes of a number for a column of a fixed-size numeric type
// (Byte, Integer, Long, Currency, Single, Double, DateTime) into `to`, 8
// bytes at least; the size written, or 0 for a column of another type.
// `type` is the column's: a value of the column's own kind reads nothing
// else of `column`, which only a conversion or an error needs.
size_t fixedBytes(ColumnType type, const ColumnInfo& column, const Value& value, uint8_t* to) {
  uint64_t bits;
  size_t size;
  switch (type) {
    case ColumnType::Byte:
      bits = static_cast<uint64_t>(ownOrWholeNumber<Value::Kind::Byte, uint8_t, &Value::asByte>(column, value));
      size = 1;
      break;
    case ColumnType::Integer:
      bits = static_cast<uint64_t>(ownOrWholeNumber<Value::Kind::Integer, int16_t, &Value::asInteger>(column, value));
      size = 2;
      break;
    case ColumnType::Long:
      bits = static_cast<uint64_t>(ownOrWholeNumber<Value::Kind::Long, int32_t, &Value::asLong>(column, value));
      size = 4;
      break;
    case ColumnType::Currency: {
      int64_t scaled;
      if (value.kind() == Value::Kind::Currency) {
        scaled = value.asCurrency().scaled;
      } else {
        double d = std::nearbyint(numberOf(column, value) * 10000.0);
        if (!(std::fabs(d) < 9.2e18)) overflow(column);
        scaled = static_cast<int64_t>(d);
      }
      bits = static_cast<uint64_t>(scaled);
      size = 8;
      break;
    }
    case ColumnType::Single: {
      double d = numberOf(column, value);
      if (std::fabs(d) > std::numeric_limits<float>::max()) overflow(column);
      bits = std::bit_cast<uint32_t>(static_cast<float>(d));
      size = 4;
      break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      const double d = value.kind() == Value::Kind::DateTime && type == ColumnType::DateTime
                           ? value.asDateTime().days
                           : numberOf(column, value);
      bits = std::bit_cast<uint64_t>(d);
      size = 8;
      break;
    }
    default:
      return 0;
  }
  // All eight bytes at once; the caller takes the first `size`.
  writeU64({to, 8}, 0, bits);
  return size;
}

// Appends the stored bytes of one value; see encodeValue.
void appendValue(Format format, const ColumnInfo& column, const Value& value, std::vector<uint8_t>& out) {
  switch (column.def.type) {
    case ColumnType::Boolean:
      return;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime: {
      uint8_t bytes[8];
      out.insert(out.end(), bytes, bytes + fixedBytes(column.def.type, column, value, bytes));
      return;
    }
    case ColumnType::Guid: {
      if (value.kind() != Value::Kind::Guid) mismatch(column);
      const auto& g = value.asGuid().bytes;
      out.insert(out.end(), g.begin(), g.end());
      return;
    }
    case ColumnType::Numeric:
      return decimalBytes(column, value, out);
    case ColumnType::Text:
      return textBytes(format, column, value, false, out);
    case ColumnType::Memo:
      return textBytes(format, column, value, true, out);
    case ColumnType::Binary:
      return binaryBytes(column, value, false, out);
    case ColumnType::OLE:
      return binaryBytes(column, value, true, out);
  }
  mismatch(column);
}

}  // namespace

std::vector<uint8_t> encodeValue(Format format, const ColumnInfo& column, const Value& value) {
  std::vector<uint8_t> out;
  appendValue(format, column, value, out);
  return out;
}

size_t maxRowSize(const Layout& layout) { return layout.pageSize - layout.dataRowTable - 2; }

namespace {

// Jet3 offsets are one byte; a row longer than 256 bytes carries a jump
// table: entry k holds the first variable-table position (the end-of-data
// offset counting as position `slots`) whose offset is at least (k+1)*256,
// or 0xFF when none is. Its length follows from the row's total length.
// Appends, in forward order, the end-of-data offset, the offsets
// (reversed), the jump table (reversed) and the slot count.
void appendJet3Tail(const std::vector<size_t>& offsets, size_t eod, size_t maskSize,
                    std::vector<uint8_t>& out) {
  const size_t head = out.size();
  size_t slots = offsets.size();
  size_t jumps = 0;
  for (;;) {
    size_t total = head + jumps + 1 + slots + 1 + maskSize;
    size_t need = (total - 1) / 256;
    if (need == jumps) break;
    jumps = need;
  }
  thread_local std::vector<uint8_t> jump;
  jump.assign(jumps, 0xFF);
  for (size_t k = 0; k < jumps; ++k) {
    size_t limit = (k + 1) * 256;
    for (size_t pos = 0; pos <= slots; ++pos) {
      size_t off = pos == slots ? eod : offsets[pos];
      if (off >= limit) {
        jump[k] = static_cast<uint8_t>(pos);
        break;
      }
    }
  }
  out.push_back(static_cast<uint8_t>(eod));
  for (size_t i = slots; i-- > 0;) out.push_back(static_cast<uint8_t>(offsets[i]));
  for (size_t k = jumps; k-- > 0;) out.push_back(jump[k]);
  out.push_back(static_cast<uint8_t>(slots));
}

}  // namespace

RowEncoder::RowEncoder(const Layout& layout, const TableDefinition& table)
    : layout_(layout), table_(table), columnCount_(table.maxColumns), varSlots_(table.varColumns) {
  for (const ColumnInfo& c : table.columns) {
    columnCount_ = std::max<uint16_t>(columnCount_, static_cast<uint16_t>(c.number + 1));
    if (c.fixed() && c.def.type != ColumnType::Boolean)
      fixedSize_ = std::max<size_t>(fixedSize_, c.fixedOffset + c.length);
    else if (!c.fixed())
      varSlots_ = std::max<uint16_t>(varSlots_, static_cast<uint16_t>(c.varIndex + 1));
  }
  maskSize_ = (columnCount_ + 7u) / 8u;
  mask_.resize(maskSize_);
  offsets_.resize(varSlots_);
  slotColumn_.assign(varSlots_, kNoColumn);
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (!table.columns[i].fixed()) slotColumn_[table.columns[i].varIndex] = i;
  for (const ColumnInfo& c : table.columns) {
    columns_.push_back({c.def.type, c.fixed(), static_cast<uint8_t>(1u << (c.number % 8)),
                        static_cast<uint16_t>(c.number / 8), c.fixedOffset, c.length});
  }
}

void RowEncoder::encode(const Row& row, const LongValueStore& storeLongValue, std::vector<uint8_t>& out) {
  static const Value kNull;
  const auto valueOf = [&row](size_t i) -> const Value& { return i < row.size() ? row[i] : kNull; };
  beginRow(out);
  const size_t fixedStart = layout_.rowCountSize;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    const Value& v = valueOf(i);
    if (c.type == ColumnType::Boolean) {
      if (!v.isNull() && !v.isNumeric()) mismatch(table_.columns[i]);
      if (!v.isNull() && v.toDouble() != 0) mask_[c.maskByte] |= c.bit;
      continue;
    }
    if (v.isNull()) continue;
    mask_[c.maskByte] |= c.bit;
    if (!c.fixed) continue;
    // A shorter value leaves the zeros behind it.
    uint8_t bytes[8];
    if (const size_t size = fixedBytes(c.type, table_.columns[i], v, bytes)) {
      std::memcpy(out.data() + fixedStart + c.fixedOffset, bytes, std::min<size_t>(size, c.length));
      continue;
    }
    value_.clear();
    appendValue(layout_.format, table_.columns[i], v, value_);
    std::memcpy(out.data() + fixedStart + c.fixedOffset, value_.data(), std::min<size_t>(value_.size(), c.length));
  }

  for (uint16_t s = 0; s < varSlots_; ++s) {
    offsets_[s] = out.size();
    if (slotColumn_[s] == kNoColumn) continue;
    const ColumnInfo& c = table_.columns[slotColumn_[s]];
    const Value& v = valueOf(slotColumn_[s]);
    if (v.isNull()) continue;
    if (c.isLongValue()) {
      value_.clear();
      appendValue(layout_.format, c, v, value_);
      append(out, storeLongValue(c, value_));
    } else {
      appendValue(layout_.format, c, v, out);
    }
  }
  endRow(out);
}

void RowEncoder::encodeStored(std::span<const uint8_t> row, std::span<const RowReader::Place> places,
                              std::vector<uint8_t>& out) {
  using Place = RowReader::Place;
  beginRow(out);
  const size_t fixedStart = layout_.rowCountSize;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    const Place& place = places[i];
    if (place.state == Place::Null || place.state == Place::No) continue;
    mask_[c.maskByte] |= c.bit;
    if (c.fixed && place.state == Place::Bytes)
      std::memcpy(out.data() + fixedStart + c.fixedOffset, row.data() + place.start,
                  std::min<size_t>(place.size, c.length));
  }
  for (uint16_t s = 0; s < varSlots_; ++s) {
    offsets_[s] = out.size();
    if (slotColumn_[s] == kNoColumn) continue;
    const Place& place = places[slotColumn_[s]];
    if (place.state == Place::Bytes)
      out.insert(out.end(), row.begin() + place.start, row.begin() + place.start + place.size);
  }
  endRow(out);
}

void RowEncoder::beginRow(std::vector<uint8_t>& out) {
  std::fill(mask_.begin(), mask_.end(), 0);
  // The column count, then the fixed data, zeros to begin with.
  const size_t fixedStart = layout_.rowCountSize;
  out.assign(fixedStart + fixedSize_, 0);
  out[0] = static_cast<uint8_t>(columnCount_);
  if (fixedStart == 2) out[1] = static_cast<uint8_t>(columnCount_ >> 8);
}

void RowEncoder::endRow(std::vector<uint8_t>& out) {
  if (varSlots_ > 0) {
    const size_t eod = out.size();
    if (layout_.format == Format::Jet4) {
      // Two bytes each: the end of the data, the offsets last first, the
      // slot count.
      const size_t tail = out.size();
      out.resize(tail + 2 * (varSlots_ + 2u));
      uint8_t* field = out.data() + tail;
      const auto put = [&field](size_t v) {
        *field++ = static_cast<uint8_t>(v);
        *field++ = static_cast<uint8_t>(v >> 8);
      };
      put(eod);
      for (size_t s = varSlots_; s-- > 0;) put(offsets_[s]);
      put(varSlots_);
    } else {
      appendJet3Tail(offsets_, eod, maskSize_, out);
    }
  }
  out.insert(out.end(), mask_.begin(), mask_.end());
  if (out.size() > maxRowSize(layout_))
    throw Error(err::kFieldTooSmall, "The record is too large: " + std::to_string(out.size()) +
                                         " bytes, a page holds at most " +
                                         std::to_string(maxRowSize(layout_)) + ".");
}

void encodeRow(const Layout& layout, const TableDefinition& table, const Row& row,
               const LongValueStore& storeLongValue, std::vector<uint8_t>& out) {
  RowEncoder(layout, table).encode(row, storeLongValue, out);
}

}  // namespace jet
