#include "jet/column_properties.h"

#include <string>

#include "jet/byte_append.h"
#include "jet/bytes.h"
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


struct Property {
  std::string name;
  uint8_t type;
  Bytes value;
};

class Blob {
 public:
  explicit Blob(Format format) : format_(format) {}

  uint16_t nameNumber(const std::string& name) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return static_cast<uint16_t>(i);
    names_.push_back(name);
    return static_cast<uint16_t>(names_.size() - 1);
  }

  void addColumn(const std::string& column, const std::vector<Property>& properties) {
    Bytes chunk;
    appendU32(chunk, 0);
    appendU16(chunk, kColumnChunk);
    Bytes name = text(column);
    appendU32(chunk, 6 + name.size());
    appendU16(chunk, name.size());
    chunk.insert(chunk.end(), name.begin(), name.end());
    for (const Property& p : properties) {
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
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
      properties.push_back({"AllowZeroLength", kDaoBoolean, {static_cast<uint8_t>(c.allowZeroLength ? 1 : 0)}});
    if (properties.empty()) continue;
    blob.addColumn(c.name, properties);
    any = true;
  }
  return any ? blob.finish() : Bytes{};
}

}  // namespace jet
