// The system catalog, MSysObjects (TDEF on page 2): one row per database
// object. Tables have Type 1; a table's TDEF page is the low 24 bits of its
// Id. System tables carry 0x80000000 or 0x00000002 in Flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/page_file.h"

namespace jet {

struct CatalogEntry {
  int32_t id = 0;
  int32_t parentId = 0;
  std::string name;
  int16_t type = 0;
  uint32_t flags = 0;
  Bytes properties;  // tables: the LvProp blob with the column properties

  static constexpr int16_t kTableType = 1;
  static constexpr uint32_t kSystemFlags = 0x80000002;

  bool isTable() const { return (type & 0x7FFF) == kTableType; }
  bool isSystem() const { return (flags & kSystemFlags) != 0; }
  uint32_t tdefPage() const { return static_cast<uint32_t>(id) & 0x00FFFFFF; }
};

// Whether two object names (tables, columns, indexes) are the same: Jet
// matches names without regard to case (ASCII letters).
bool sameObjectName(std::string_view a, std::string_view b);

// Every catalog row, in physical order. Raises 3049 when MSysObjects lacks
// its Id, ParentId, Name, Type or Flags column.
std::vector<CatalogEntry> readCatalog(PageFile& file);

}  // namespace jet
