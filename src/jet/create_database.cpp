// A new, empty database of either version, written by our own code: the
// header page, the global usage map, and the system catalog a Jet-created
// file has (MSysObjects, MSysACEs, MSysQueries, MSysRelationships with their
// indexes, and the catalog rows naming the containers and the tables).
#include <cstring>
#include <ctime>

#include "jet/bytes.h"
#include "jet/catalog_rows.h"
#include "jet/data_page.h"
#include "jet/database_header.h"
#include "jet/database_impl.h"
#include "jet/table_creator.h"
#include "jet/table_impl.h"

namespace jet {
namespace {

constexpr const char* kEngineName = "Standard Jet DB";
constexpr uint16_t kCodePage1252 = 1252;
constexpr uint16_t kGeneralSortOrder = 0x0409;
// Real index flags of the system tables.
constexpr uint8_t kUnique = index_flag::kUnique;
constexpr uint8_t kRequired = index_flag::kRequired;
constexpr uint8_t kIgnoreNulls = index_flag::kIgnoreNulls;

std::vector<uint8_t> headerPage(const Layout& layout, double created) {
  std::vector<uint8_t> page(layout.pageSize, 0);
  writeU32(page, 0, 0x00000100);
  for (size_t i = 0; kEngineName[i] != 0; ++i) page[layout.headerEngineName + i] = static_cast<uint8_t>(kEngineName[i]);
  writeU32(page, layout.headerVersion, layout.jet4() ? 1 : 0);
  // Access writes this sequence at the start of the obfuscated block.
  const uint32_t leading[] = {0x00000100, 0x00000101, 2, 3, 4, 5};
  for (size_t i = 0; i < 6; ++i) writeU32(page, layout.headerObfuscatedStart + 4 * i, leading[i]);
  writeU16(page, layout.headerCodePage, kCodePage1252);
  writeU32(page, layout.headerDatabaseKey, 0);
  if (layout.jet4()) {
    writeU32(page, layout.headerSortOrder, kGeneralSortOrder);
    // The creation date, and the blank password masked with the low four
    // bytes of its whole days, which is how Jet4 stores "no password".
    uint64_t bits;
    std::memcpy(&bits, &created, 8);
    writeU64(page, 0x72, bits);
    uint32_t mask = static_cast<uint32_t>(static_cast<int64_t>(created));
    for (size_t i = 0; i < layout.headerPasswordLength; ++i)
      page[layout.headerPassword + i] = static_cast<uint8_t>(mask >> (8 * (i % 4)));
  } else {
    writeU16(page, layout.headerSortOrder - 2, 1);
    writeU16(page, layout.headerSortOrder, kGeneralSortOrder);
  }
  toggleHeaderObfuscation(layout.format, page);
  return page;
}

// The global usage map on page 1: an inline map row listing free pages (none
// in a new file: every page up to the end of the file is in use), and a
// second, empty row.
void writeGlobalUsageMap(PageStore& store, const Layout& layout, uint32_t page) {
  std::vector<uint8_t> image(layout.pageSize, 0);
  DataPage data(image, layout);
  data.initialize(1);
  std::vector<uint8_t> row(layout.inlineMapHeader + (layout.jet4() ? 64 : 128), 0);
  data.append(row);
  data.append(row);
  store.write(page, image);
}

struct SystemColumn {
  const char* name;
  ColumnType type;
};

ColumnDef systemColumn(const SystemColumn& c) {
  ColumnDef def;
  def.name = c.name;
  def.type = c.type;
  def.size = 255;
  return def;
}

// The catalog's columns carry the "system-maintained" flag; Owner and SID
// hold security identifiers.
constexpr uint8_t kSystemColumnFlag = 0x10;
constexpr uint8_t kSecurityIdFlag = 0x20;

std::vector<ColumnInfo> systemColumns(Format format, std::initializer_list<SystemColumn> list) {
  std::vector<ColumnDef> defs;
  for (const SystemColumn& c : list) defs.push_back(systemColumn(c));
  std::vector<ColumnInfo> columns = layoutNewColumns(format, defs);
  for (ColumnInfo& c : columns) {
    c.flags |= kSystemColumnFlag;
    c.extFlags = 0;  // catalog text is stored as plain UCS-2
    if (c.def.name == "Owner" || c.def.name == "SID") c.flags |= kSecurityIdFlag;
  }
  return columns;
}

std::vector<RealIndexColumn> keyOf(std::initializer_list<uint16_t> numbers) {
  std::vector<RealIndexColumn> key;
  for (uint16_t n : numbers) key.push_back({n, true});
  return key;
}

void writeSystemTables(PageFile& file, double created) {
  const Layout& layout = file.layout();
  const Format format = layout.format;
  writeGlobalUsageMap(file, layout, file.allocate());
  uint32_t objectsPage = file.allocate();
  uint32_t acesPage = file.allocate();
  uint32_t queriesPage = file.allocate();
  uint32_t relationshipsPage = file.allocate();
  MapRowSource maps(file, layout);
  using T = ColumnType;

  writeNewTable(file, layout, objectsPage,
                systemColumns(format, {{"Id", T::Long}, {"ParentId", T::Long}, {"Name", T::Text},
                                       {"Type", T::Integer}, {"DateCreate", T::DateTime},
                                       {"DateUpdate", T::DateTime}, {"Owner", T::Binary},
                                       {"Flags", T::Long}, {"Database", T::Memo},
                                       {"Connect", T::Memo}, {"ForeignName", T::Text},
                                       {"RmtInfoShort", T::Binary}, {"RmtInfoLong", T::OLE},
                                       {"Lv", T::OLE}, {"LvProp", T::OLE}, {"LvModule", T::OLE},
                                       {"LvExtra", T::OLE}}),
                {{"ParentIdName", keyOf({1, 2}), kUnique, index_type::kNormal},
                 {"Id", keyOf({0}), kUnique, index_type::kPrimary}},
                table_type::kSystem, maps);
  writeNewTable(file, layout, acesPage,
                systemColumns(format, {{"ObjectId", T::Long}, {"SID", T::Binary},
                                       {"ACM", T::Long}, {"FInheritable", T::Boolean}}),
                {{"ObjectId", keyOf({0}), kRequired, index_type::kNormal}}, table_type::kSystem,
                maps);
  std::vector<ColumnInfo> queryColumns =
      systemColumns(format, {{"ObjectId", T::Long}, {"Attribute", T::Byte}, {"Order", T::Binary},
                             {"Name1", T::Text}, {"Name2", T::Text}, {"Expression", T::Memo},
                             {"Flag", T::Integer}});
  writeNewTable(file, layout, queriesPage, queryColumns,
                {{"ObjectIdAttribute", keyOf({0, 1, 2}), kUnique, index_type::kPrimary}},
                table_type::kSystem, maps);
  writeNewTable(file, layout, relationshipsPage,
                systemColumns(format, {{"szRelationship", T::Text}, {"grbit", T::Long},
                                       {"ccolumn", T::Long}, {"icolumn", T::Long},
                                       {"szObject", T::Text}, {"szColumn", T::Text},
                                       {"szReferencedObject", T::Text},
                                       {"szReferencedColumn", T::Text}}),
                {{"szRelationship", keyOf({0}), kIgnoreNulls, index_type::kNormal},
                 {"szObject", keyOf({4}), kIgnoreNulls, index_type::kNormal},
                 {"szReferencedObject", keyOf({6}), kIgnoreNulls, index_type::kNormal}},
                table_type::kSystem, maps);

  TableImpl objects(file, "MSysObjects", readTableDefinition(file, objectsPage));
  TableImpl aces(file, "MSysACEs", readTableDefinition(file, acesPage));
  CatalogRows rows(format, created);
  for (const CatalogRow& row : rows.containers()) objects.insert(rows.objectRow(row, objects));
  for (const auto& [name, page] : std::initializer_list<std::pair<const char*, uint32_t>>{
           {"MSysObjects", objectsPage}, {"MSysACEs", acesPage},
           {"MSysQueries", queriesPage}, {"MSysRelationships", relationshipsPage}})
    objects.insert(rows.objectRow({static_cast<int32_t>(page), catalog_id::kTables, name,
                                   CatalogEntry::kTableType, catalog_flag::kSystemObject, {}, {}},
                                  objects));
  for (const Row& row : rows.initialAces(objectsPage, acesPage, queriesPage, relationshipsPage, aces))
    aces.insert(row);
}

}  // namespace

std::unique_ptr<Database> Database::create(const std::string& path, Format format) {
  const Layout& layout = layoutFor(format);
  const double created = jetNow();
  {
    std::unique_ptr<PageFile> file = PageFile::create(path, format, headerPage(layout, created));
    writeSystemTables(*file, created);
    file->flush();
  }
  return Database::open(path);
}

}  // namespace jet
