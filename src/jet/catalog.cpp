/*
 * Reads every MSysObjects row through an ordinary table reader built from the catalog's own
 * definition, turning each row into a CatalogEntry. Column positions are looked up by name once,
 * before the scan. A field whose stored value has an unexpected kind keeps its default, so an odd
 * row still yields an entry.
 */
#include "jet/catalog.h"

#include <algorithm>
#include <cctype>

#include "jet/bytes.h"
#include "jet/table_impl.h"

namespace jet {

bool sameObjectName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The unsigned char cast keeps bytes above 127 valid for std::tolower; sizes are
           // compared first, so "Name" and "NAMES" differ without a byte compared.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::vector<CatalogEntry> readCatalog(PageFile& file) {
  TableImpl objects(file, "MSysObjects", readTableDefinition(file, kCatalogTdefPage));
  auto column = [&](const char* name) {
    int index = objects.columnIndex(name);
    if (index < 0) throwCorrupt(std::string("the system catalog has no ") + name + " column");
    return static_cast<size_t>(index);
  };
  const size_t id = column("Id"), parentId = column("ParentId"), name = column("Name"),
               type = column("Type"), flags = column("Flags");
  // LvProp is optional: a negative index means the column is absent and every entry's properties
  // stay empty.
  const int properties = objects.columnIndex("LvProp");

  std::vector<CatalogEntry> entries;
  auto cursor = objects.scan();
  while (cursor->next()) {
    const Row& row = cursor->row();
    CatalogEntry entry;
    if (row[id].kind() == Value::Kind::Long) entry.id = row[id].asLong();
    if (row[parentId].kind() == Value::Kind::Long) entry.parentId = row[parentId].asLong();
    if (row[name].isText()) entry.name = row[name].asText();
    if (row[type].kind() == Value::Kind::Integer) entry.type = row[type].asInteger();
    if (row[flags].kind() == Value::Kind::Long) entry.flags = static_cast<uint32_t>(row[flags].asLong());
    // Properties are read only for tables.
    if (properties >= 0 && entry.isTable() && row[properties].kind() == Value::Kind::Binary)
      entry.properties = row[properties].asBinary();
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace jet
