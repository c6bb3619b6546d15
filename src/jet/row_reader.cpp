#include "jet/row_reader.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "jet/bytes.h"
#include "jet/long_value.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

constexpr size_t kNumericSize = 17;

size_t fixedSize(ColumnType type, size_t declared) {
  switch (type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: case ColumnType::Single: return 4;
    case ColumnType::Currency: case ColumnType::Double: case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return kNumericSize;
    default: return declared;
  }
}

// Decimal: a sign byte (0x80 = negative), then the 128-bit magnitude as four
// little-endian 32-bit words, most significant word first.
Decimal decodeDecimal(ByteSpan data) {
  Decimal d;
  d.negative = (data[0] & 0x80) != 0;
  for (int word = 0; word < 4; ++word) d.magnitude = (d.magnitude << 32) | readU32(data, 1 + 4 * word);
  return d;
}

}  // namespace

Value decodeFixedValue(const ColumnInfo& column, std::span<const uint8_t> data) {
  switch (column.def.type) {
    case ColumnType::Byte: return Value::byte(readU8(data, 0));
    case ColumnType::Integer: return Value::integer(static_cast<int16_t>(readU16(data, 0)));
    case ColumnType::Long: return Value::longInt(static_cast<int32_t>(readU32(data, 0)));
    case ColumnType::Currency: return Value::currency({static_cast<int64_t>(readU64(data, 0))});
    case ColumnType::Single: return Value::single(std::bit_cast<float>(readU32(data, 0)));
    case ColumnType::Double: return Value::dbl(std::bit_cast<double>(readU64(data, 0)));
    case ColumnType::DateTime: return Value::dateTime({std::bit_cast<double>(readU64(data, 0))});
    case ColumnType::Guid: {
      Guid g;
      ByteSpan bytes = slice(data, 0, g.bytes.size());
      std::copy(bytes.begin(), bytes.end(), g.bytes.begin());
      return Value::guid(g);
    }
    case ColumnType::Numeric: {
      requireRange(data, 0, kNumericSize);
      Decimal d = decodeDecimal(data);
      d.precision = column.def.precision;
      d.scale = column.def.scale;
      return Value::decimal(d);
    }
    default: return Value::binary({data.begin(), data.end()});
  }
}

RowReader::RowReader(PageStore& store, const TableDefinition& table)
    : store_(store), table_(table), layout_(layoutFor(store.format())) {}

Value RowReader::decodeColumn(const ColumnInfo& column, ByteSpan data) const {
  switch (column.def.type) {
    case ColumnType::Text: {
      // ASCII is kept as it is in UTF-8 by code page 1252 and by Jet4's
      // compressed form (0xFF 0xFE, then a byte a character; a 0 byte
      // would switch to two bytes a character).
      const auto ascii = [](std::span<const uint8_t> bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b > 0 && b < 0x80; });
      };
      if (layout_.format == Format::Jet3 && ascii(data)) {
        return Value::text(std::string(data.begin(), data.end()));
      }
      if (layout_.format == Format::Jet4 && data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE &&
          ascii(data.subspan(2))) {
        return Value::text(std::string(data.begin() + 2, data.end()));
      }
      return Value::text(decodeText(layout_.format, data));
    }
    case ColumnType::Binary:
      return Value::binary({data.begin(), data.end()});
    case ColumnType::Memo:
      return Value::text(decodeText(layout_.format, readLongValue(store_, data)));
    case ColumnType::OLE:
      return Value::binary(readLongValue(store_, data));
    case ColumnType::Numeric:
    case ColumnType::Guid:
    default:
      if (column.fixed()) return decodeFixedValue(column, data);
      // A numeric type in a variable slot keeps its bytes; Numeric and GUID
      // decode as usual when the slot holds exactly their size.
      if (data.size() == fixedSize(column.def.type, data.size())) return decodeFixedValue(column, data);
      return Value::binary({data.begin(), data.end()});
  }
}

// Where a row keeps its parts, worked out once for all its columns.
struct RowReader::Frame {
  size_t columnCount = 0;
  ByteSpan mask;
  size_t varCount = 0;
  size_t offsetsAt = 0;  // position of offsets[0]
  size_t jumpCount = 0;
  size_t jumpsAt = 0;    // position of the first jump entry
  size_t dataEnd = 0;

  // The column's bit in the null mask: 1 = has a value (for Yes/No, the value).
  bool hasValue(uint16_t number) const {
    return number < columnCount && (mask[number / 8] & (1u << (number % 8))) != 0;
  }
};

RowReader::Frame RowReader::frameOf(ByteSpan row) const {
  Frame f;
  const size_t countSize = layout_.rowCountSize;
  const size_t length = row.size();
  f.columnCount = countSize == 1 ? readU8(row, 0) : readU16(row, 0);
  const size_t maskSize = (f.columnCount + 7) / 8;
  if (countSize + maskSize > length) throwCorrupt("row of " + std::to_string(length) + " bytes is too short for " +
                                                  std::to_string(f.columnCount) + " columns");
  f.mask = row.subspan(length - maskSize);

  // Variable offsets: offsets[i] is where variable column i starts;
  // offsets[varCount] (eod) where the last ends.
  const bool hasVarColumns = table_.varColumns > 0;
  if (hasVarColumns) {
    if (countSize == 1) {
      if (length < maskSize + 1 + 1) throwCorrupt("row too short for its variable column count");
      f.varCount = row[length - maskSize - 1];
      f.jumpCount = (length - 1) / 256;
      f.jumpsAt = length - maskSize - 2;
      if (length < maskSize + 2 + f.jumpCount + f.varCount + 1) throwCorrupt("row too short for its offset table");
      f.offsetsAt = length - maskSize - 2 - f.jumpCount;
      if ((f.offsetsAt - f.varCount) / 256 < f.jumpCount) --f.jumpCount;
    } else {
      if (length < maskSize + 2 + countSize) throwCorrupt("row too short for its variable column count");
      f.varCount = readU16(row, length - maskSize - 2);
      if (length < maskSize + 2 + 2 * (f.varCount + 1) + countSize)
        throwCorrupt("row too short for its offset table");
      f.offsetsAt = length - maskSize - 2 - 2;
    }
  }
  f.dataEnd = hasVarColumns ? (countSize == 1 ? f.offsetsAt - f.varCount : f.offsetsAt - 2 * f.varCount)
                            : length - maskSize;
  return f;
}

Value RowReader::valueAt(ByteSpan row, const ColumnInfo& column, const Place& place) const {
  switch (place.state) {
    case Place::Null: return Value::null();
    case Place::Yes: return Value::boolean(true);
    case Place::No: return Value::boolean(false);
    case Place::Bytes: break;
  }
  return decodeColumn(column, row.subspan(place.start, place.size));
}

size_t RowReader::varOffset(ByteSpan row, const Frame& f, size_t i) const {
  if (layout_.rowCountSize == 2) return readU16(row, f.offsetsAt - 2 * i);
  size_t jumps = 0;
  for (size_t j = 0; j < f.jumpCount; ++j)
    if (row[f.jumpsAt - j] <= i) ++jumps;
  return row[f.offsetsAt - i] + 256 * jumps;
}

template <bool kChoosing, bool kValidating>
void RowReader::decodeColumns(ByteSpan row, Row& out, const bool* wanted) const {
  const Frame f = frameOf(row);
  const size_t countSize = layout_.rowCountSize;
  const auto varOffset = [&](size_t i) { return this->varOffset(row, f, i); };
  // Only a call that leaves columns out keeps their places, for the next.
  // The columns and places are taken once: the values stored in `out` might
  // otherwise be read as changing them, and they be looked up column by
  // column again.
  const std::span<const ColumnInfo> columns = table_.columns;
  Place* places = nullptr;
  if constexpr (kChoosing) {
    places_.resize(columns.size());
    places = places_.data();
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnInfo& column = columns[i];
    const bool decodes = !kChoosing || wanted[i];
    Place place;
    if (column.def.type == ColumnType::Boolean) {
      const bool yes = f.hasValue(column.number);
      place.state = yes ? Place::Yes : Place::No;
      if (decodes) out[i] = Value::boolean(yes);
    } else if (!f.hasValue(column.number) || (!column.fixed() && column.varIndex >= f.varCount)) {
      if (decodes) out[i] = Value::null();
    } else {
      size_t start = 0;
      size_t end = 0;
      if (column.fixed()) {
        start = countSize + column.fixedOffset;
        end = start + fixedSize(column.def.type, column.length);
        if (end > f.dataEnd) throwCorrupt("fixed column '" + column.def.name + "' runs past the row data");
      } else {
        start = varOffset(column.varIndex);
        end = varOffset(column.varIndex + 1);
        if (start > end || end > f.dataEnd || start < countSize)
          throwCorrupt("variable column '" + column.def.name + "' has impossible bounds " + std::to_string(start) +
                       ".." + std::to_string(end));
      }
      place = {static_cast<uint32_t>(start), static_cast<uint32_t>(end - start), Place::Bytes};
      if (decodes) {
        out[i] = decodeColumn(column, row.subspan(start, end - start));
      } else if constexpr (kValidating) {
        // Of the values a column decodes to, only a long value can fail
        // within its bounds: its pages are read as decoding reads them.
        // Text never fails to decode, and fixed values get the bytes their
        // type takes (a numeric type in a variable slot of another size
        // reads as binary).
        if (column.def.type == ColumnType::Memo || column.def.type == ColumnType::OLE)
          (void)readLongValue(store_, row.subspan(start, end - start));
      }
    }
    if constexpr (kChoosing) places[i] = place;
  }
}

void RowReader::checkBounds(ByteSpan row) const {
  const std::vector<ColumnInfo>& columns = table_.columns;
  if (bounds_.columns != columns.data() || bounds_.count != columns.size()) {
    bounds_ = {columns.data(), columns.size(), 0, {}};
    for (const ColumnInfo& column : columns) {
      if (column.def.type == ColumnType::Boolean) continue;
      if (column.fixed()) {
        bounds_.fixedEnd = std::max(bounds_.fixedEnd, layout_.rowCountSize + column.fixedOffset +
                                                          fixedSize(column.def.type, column.length));
      } else {
        bounds_.variable.push_back({column.number, column.varIndex});
      }
    }
  }
  // A row whose data reaches past every fixed column, and whose variable
  // columns lie within it, passes as decodeColumns would pass it; any other
  // goes column by column, for the error of the first that fails.
  const Frame f = frameOf(row);
  bool fits = f.dataEnd >= bounds_.fixedEnd;
  for (size_t i = 0; fits && i < bounds_.variable.size(); ++i) {
    const auto [number, index] = bounds_.variable[i];
    if (!f.hasValue(number) || index >= f.varCount) continue;
    const size_t start = varOffset(row, f, index);
    const size_t end = varOffset(row, f, index + 1);
    fits = start <= end && end <= f.dataEnd && start >= layout_.rowCountSize;
  }
  if (fits) return;
  Row unread(columns.size());
  const std::unique_ptr<bool[]> none = std::make_unique<bool[]>(columns.size());
  decodeColumns<true, false>(row, unread, none.get());
}

void RowReader::decode(ByteSpan row, Row& out) const {
  out.resize(table_.columns.size());
  decodeColumns<false, false>(row, out, nullptr);
}

void RowReader::decode(ByteSpan row, Row& out, std::span<const bool> wanted, Others others) const {
  if (others == Others::Check) return decodeColumns<true, false>(row, out, wanted.data());
  if (others == Others::Validate) return decodeColumns<true, true>(row, out, wanted.data());
  for (size_t i = 0; i < table_.columns.size(); ++i)
    if (wanted[i]) out[i] = valueAt(row, table_.columns[i], places_[i]);
}

}  // namespace jet
