/*
 * Writes and reads a table's column property blob. Encoding gathers each column's properties into
 * a Blob, which numbers every property name on first use and keeps one chunk per column; finish()
 * then emits the magic, the names chunk and the column chunks in that order. Decoding walks the
 * chunks in order, collecting names from a names chunk and applying each column chunk's entries to
 * the column of that name through the name numbers. The parse runs on a copy, so a blob that fails
 * leaves the columns as they were.
 */
#include "jet/column_properties.h"

#include <string>

#include "jet/byte_append.h"
#include "jet/bytes.h"
#include "jet/catalog.h"
#include "jet/error.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

// DAO property types.
constexpr uint8_t kDaoBoolean = 1;
constexpr uint8_t kDaoText = 10;
// Access marks these properties as set through data definition.
constexpr uint8_t kDdlFlag = 0x01;

constexpr uint16_t kNamesChunk = 0x0080;
constexpr uint16_t kColumnChunk = 0x0001;
constexpr size_t kMagicSize = 4;


struct Property {
  std::string name;
  uint8_t type;
  Bytes value;
};

class Blob {
 public:
  explicit Blob(Format format) : format_(format) {}

  // Linear search, so each name gets one number shared by all columns: "DefaultValue" then
  // "Required" become 0 and 1, and a later column's "Required" reuses 1.
  uint16_t nameNumber(const std::string& name) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return static_cast<uint16_t>(i);
    names_.push_back(name);
    return static_cast<uint16_t>(names_.size() - 1);
  }

  void addColumn(const std::string& column, const std::vector<Property>& properties) {
    Bytes chunk;
    // Placeholder for the chunk length, patched once the whole chunk is built.
    appendU32(chunk, 0);
    appendU16(chunk, kColumnChunk);
    Bytes name = text(column);
    // The block covers its own 4-byte length, the 2-byte name length and the name; a Jet4 column
    // "Id" stores 4 name bytes, giving 10.
    appendU32(chunk, 6 + name.size());
    appendU16(chunk, name.size());
    chunk.insert(chunk.end(), name.begin(), name.end());
    for (const Property& p : properties) {
      // Eight header bytes plus the value, so a one-byte Boolean entry has length 9.
      appendU16(chunk, 8 + p.value.size());
      chunk.push_back(kDdlFlag);
      chunk.push_back(p.type);
      appendU16(chunk, nameNumber(p.name));
      appendU16(chunk, p.value.size());
      chunk.insert(chunk.end(), p.value.begin(), p.value.end());
    }
    writeU32(chunk, 0, static_cast<uint32_t>(chunk.size()));
    chunks_.push_back(std::move(chunk));
  }

  Bytes text(const std::string& s) const { return encodeText(format_, s, false); }

  Bytes finish() const {
    Bytes out = format_ == Format::Jet3 ? Bytes{'K', 'K', 'D', 0} : Bytes{'M', 'R', '2', 0};
    Bytes names;
    appendU32(names, 0);
    appendU16(names, kNamesChunk);
    for (const std::string& n : names_) {
      Bytes stored = text(n);
      appendU16(names, stored.size());
      names.insert(names.end(), stored.begin(), stored.end());
    }
    writeU32(names, 0, static_cast<uint32_t>(names.size()));
    out.insert(out.end(), names.begin(), names.end());
    for (const Bytes& c : chunks_) out.insert(out.end(), c.begin(), c.end());
    return out;
  }

 private:
  Format format_;
  std::vector<std::string> names_;
  std::vector<Bytes> chunks_;
};

}  // namespace

Bytes encodeTableProperties(Format format, const std::vector<ColumnDef>& columns) {
  Blob blob(format);
  bool any = false;
  for (const ColumnDef& c : columns) {
    std::vector<Property> properties;
    if (c.defaultValue) properties.push_back({"DefaultValue", kDaoText, blob.text(*c.defaultValue)});
    if (c.required) properties.push_back({"Required", kDaoBoolean, {1}});
    // Text and Memo columns always carry AllowZeroLength, written as 0 when false, so such a
    // column always gets a chunk.
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
      properties.push_back({"AllowZeroLength", kDaoBoolean, {static_cast<uint8_t>(c.allowZeroLength ? 1 : 0)}});
    if (properties.empty()) continue;
    blob.addColumn(c.name, properties);
    any = true;
  }
  // With no column chunk the blob stays empty rather than a bare names chunk.
  return any ? blob.finish() : Bytes{};
}

namespace {

void applyProperty(ColumnDef& column, const std::string& name, uint8_t type, ByteSpan value, Format format) {
  const bool truth = !value.empty() && value[0] != 0;
  if (sameObjectName(name, "DefaultValue") && (type == kDaoText || type == 12))
    column.defaultValue = decodeText(format, value);
  else if (sameObjectName(name, "Required") && type == kDaoBoolean)
    column.required = truth;
  else if (sameObjectName(name, "AllowZeroLength") && type == kDaoBoolean)
    column.allowZeroLength = truth;
}

void parseTableProperties(Format format, ByteSpan blob, std::vector<ColumnDef>& columns) {
  std::vector<std::string> names;
  for (size_t at = kMagicSize; at + 6 <= blob.size();) {
    const size_t chunkSize = readU32(blob, at);
    const uint16_t chunkType = readU16(blob, at + 4);
    // A length below the header would leave `at` not moving past the chunk, so the walk could not
    // go on.
    if (chunkSize < 6) throwCorrupt("a property chunk is shorter than its header");
    const ByteSpan chunk = slice(blob, at, chunkSize);
    at += chunkSize;
    if (chunkType == kNamesChunk) {
      // Names take their numbers from their order here; a column chunk only sees names read before
      // it.
      for (size_t p = 6; p + 2 <= chunk.size();) {
        const uint16_t length = readU16(chunk, p);
        names.push_back(decodeText(format, slice(chunk, p + 2, length)));
        p += 2 + size_t{length};
      }
      continue;
    }
    if (chunkType != kColumnChunk) continue;
    // The properties begin just after the block, which starts at offset 6.
    const size_t blockSize = readU32(chunk, 6);
    const uint16_t nameLength = readU16(chunk, 10);
    const std::string object = decodeText(format, slice(chunk, 12, nameLength));
    ColumnDef* column = nullptr;
    // The last column whose name matches gets the properties; chunks for unknown columns are
    // skipped.
    for (ColumnDef& c : columns)
      if (sameObjectName(c.name, object)) column = &c;
    if (!column) continue;
    for (size_t p = 6 + blockSize; p + 8 <= chunk.size();) {
      const uint16_t length = readU16(chunk, p);
      // An entry shorter than its header would not advance `p` past that header.
      if (length < 8) throwCorrupt("a property entry is shorter than its header");
      const uint8_t type = readU8(chunk, p + 3);
      const uint16_t nameNumber = readU16(chunk, p + 4);
      const uint16_t valueLength = readU16(chunk, p + 6);
      // A name number outside the names read so far is passed over.
      if (nameNumber < names.size())
        applyProperty(*column, names[nameNumber], type, slice(chunk, p + 8, valueLength), format);
      p += length;
    }
  }
}

}  // namespace

void applyTableProperties(Format format, std::span<const uint8_t> blob, std::vector<ColumnDef>& columns) {
  // Shorter than the magic, as the empty blob from encodeTableProperties is, nothing is applied.
  if (blob.size() < kMagicSize) return;
  // Edits go to a copy so that an entry applied before a later throw does not reach the caller.
  std::vector<ColumnDef> updated = columns;
  try {
    parseTableProperties(format, blob, updated);
  } catch (const Error&) {
    return;
  }
  columns = std::move(updated);
}

}  // namespace jet
