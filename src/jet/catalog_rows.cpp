/*
 * Builds the rows a writer puts into MSysObjects and MSysACEs, placing each value by looking up
 * its column by name in the target table. The SIDs depend only on the format: one fixed set for
 * Jet3 and another for every other format. CatalogRows stamps every object row with the one date
 * given at construction. initialAces serves a new database, while databaseOwner and tableAces read
 * existing rows to build the grants of a table added later.
 */
#include "jet/catalog_rows.h"

#include <algorithm>
#include <ctime>

#include "jet/error.h"

namespace jet {
namespace {

constexpr int16_t kContainerType = 3;
constexpr int16_t kDatabaseType = 2;
// Rights on a table: everything but administering it; and what the admins
// group holds on the "Tables" container.
constexpr int32_t kTableRights = 1048319;
// tableAces treats a container row with exactly these rights as the admins group's grant and skips
// it.
constexpr int32_t kAdminsContainerRights = 983294;

// Security identifiers as Jet stores them in short form: the owner of the
// objects, the users group, the admins group and the creating user. The
// values are those of the engine's default workgroup for each version.
struct Sids {
  Bytes owner, users, admins, creator;
};

// Jet3 files get the first set of two-byte SIDs; every other format gets the second.
Sids sidsFor(Format format) {
  if (format == Format::Jet3) return {{0x02, 0x03}, {0x03, 0x01}, {0x02, 0x04}, {0x02, 0x01}};
  return {{0x06, 0xEA}, {0x07, 0xE8}, {0x06, 0xED}, {0x06, 0xE8}};
}

// A missing column raises 3049 instead of a value being put in the wrong place.
size_t column(const Table& table, std::string_view name) {
  int i = table.columnIndex(name);
  if (i < 0) throw Error(err::kDatabaseCorrupt, std::string("The system table lacks column ") + std::string(name) + ".");
  return static_cast<size_t>(i);
}

Row aceRow(const Table& aces, int32_t object, const Bytes& sid, int32_t rights, bool inheritable) {
  Row row(aces.columns().size());
  row[column(aces, "ObjectId")] = Value::longInt(object);
  row[column(aces, "SID")] = Value::binary(sid);
  row[column(aces, "ACM")] = Value::longInt(rights);
  row[column(aces, "FInheritable")] = Value::boolean(inheritable);
  return row;
}

}  // namespace

double jetNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // Jet stores local wall-clock time.
  double localSeconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff);
  // Days since 1899-12-30, with the Unix epoch at day 25569: t = 86400 with a zero offset gives
  // 25570.0, and a tm_gmtoff of +3600 adds 1/24 of a day.
  return localSeconds / 86400.0 + 25569.0;
}

CatalogRows::CatalogRows(Format format, double created) : format_(format), created_(created) {}

// Only MSysDb names an owner here, the users SID; the three containers leave it empty, so
// objectRow fills in the format's owner SID.
std::vector<CatalogRow> CatalogRows::containers() const {
  return {{catalog_id::kTables, catalog_id::kRoot, "Tables", kContainerType, catalog_flag::kSystemObject, {}, {}},
          {catalog_id::kDatabases, catalog_id::kRoot, "Databases", kContainerType, catalog_flag::kSystemObject, {},
           {}},
          {catalog_id::kRelationships, catalog_id::kRoot, "Relationships", kContainerType,
           catalog_flag::kSystemObject, {}, {}},
          {catalog_id::kDatabaseObject, catalog_id::kDatabases, "MSysDb", kDatabaseType,
           catalog_flag::kSystemObject, {}, sidsFor(format_).users}};
}

Row CatalogRows::objectRow(const CatalogRow& r, const Table& objects) const {
  Row row(objects.columns().size());
  row[column(objects, "Id")] = Value::longInt(r.id);
  row[column(objects, "ParentId")] = Value::longInt(r.parentId);
  row[column(objects, "Name")] = Value::text(r.name);
  row[column(objects, "Type")] = Value::integer(r.type);
  row[column(objects, "DateCreate")] = Value::dateTime({created_});
  row[column(objects, "DateUpdate")] = Value::dateTime({created_});
  row[column(objects, "Owner")] = Value::binary(r.owner.empty() ? sidsFor(format_).owner : r.owner);
  // The unsigned flags go bit for bit into a signed long: 0x80000000 is stored as -2147483648.
  row[column(objects, "Flags")] = Value::longInt(static_cast<int32_t>(r.flags));
  // LvProp is looked up only when there are properties, so a table without that column still
  // accepts rows that carry none.
  if (!r.properties.empty()) row[column(objects, "LvProp")] = Value::binary(r.properties);
  return row;
}

std::vector<Row> CatalogRows::initialAces(uint32_t objectsPage, uint32_t acesPage,
                                          uint32_t queriesPage, uint32_t relationshipsPage,
                                          const Table& aces) const {
  const Sids s = sidsFor(format_);
  struct Ace {
    int32_t object;
    const Bytes& sid;
    int32_t rights;
    bool inheritable;
  };
  const int32_t objects = static_cast<int32_t>(objectsPage);
  const int32_t queries = static_cast<int32_t>(queriesPage);
  const int32_t relationships = static_cast<int32_t>(relationshipsPage);
  // Sixteen grants, turned into rows in this order; the system tables are named by their page
  // numbers, as a table's Id is its TDEF page.
  const Ace list[] = {
      {objects, s.users, 393216, false},
      {static_cast<int32_t>(acesPage), s.users, 393216, false},
      {queries, s.users, 393216, false},
      {relationships, s.users, 917504, false},
      {catalog_id::kTables, s.admins, 983294, true},
      {catalog_id::kTables, s.users, 393217, false},
      {catalog_id::kRelationships, s.admins, 983294, true},
      {catalog_id::kRelationships, s.users, 393217, false},
      {catalog_id::kDatabases, s.users, 393216, false},
      {catalog_id::kDatabaseObject, s.users, 393230, false},
      {catalog_id::kDatabaseObject, s.creator, 14, false},
      {queries, s.creator, 20, false},
      {relationships, s.creator, 20, false},
      {objects, s.creator, 20, false},
      {catalog_id::kTables, s.creator, 1048319, true},
      {catalog_id::kRelationships, s.creator, 1048575, true},
  };
  std::vector<Row> rows;
  for (const Ace& a : list) rows.push_back(aceRow(aces, a.object, a.sid, a.rights, a.inheritable));
  return rows;
}

Bytes CatalogRows::databaseOwner(const Table& objects) const {
  const size_t id = column(objects, "Id"), owner = column(objects, "Owner");
  // The first MSysDb row with a binary Owner wins; Id is compared as a number, so any numeric
  // column kind matches.
  for (auto cursor = objects.scan(); cursor->next();) {
    const Row& row = cursor->row();
    if (row[id].isNumeric() && row[id].toDouble() == catalog_id::kDatabaseObject && row[owner].kind() == Value::Kind::Binary)
      return row[owner].asBinary();
  }
  // Without such a row the owner falls back to the users SID, the SID containers() gives MSysDb.
  return sidsFor(format_).users;
}

std::vector<Row> CatalogRows::tableAces(int32_t tableId, const Bytes& owner, const Table& aces) const {
  std::vector<Bytes> sids{owner};
  const size_t object = column(aces, "ObjectId"), sid = column(aces, "SID"), rights = column(aces, "ACM"),
               inheritable = column(aces, "FInheritable");
  for (auto cursor = aces.scan(); cursor->next();) {
    const Row& row = cursor->row();
    // Keeps only inheritable rows on the Tables container that have a binary SID; a row whose
    // rights equal the admins' container rights is skipped, but a row with non-numeric rights is
    // kept. Example: owner O with rows (admins, 983294, inheritable), (C, 1048319, inheritable)
    // and (users, 393217, not inheritable) yields O then C.
    if (!row[object].isNumeric() || row[object].toDouble() != catalog_id::kTables || row[sid].kind() != Value::Kind::Binary ||
        !row[inheritable].isNumeric() || row[inheritable].toDouble() == 0 ||
        (row[rights].isNumeric() && row[rights].toDouble() == kAdminsContainerRights))
      continue;
    if (std::find(sids.begin(), sids.end(), row[sid].asBinary()) == sids.end()) sids.push_back(row[sid].asBinary());
  }
  std::vector<Row> rows;
  // Every grant gets kTableRights and is not inheritable, whatever the container row held.
  for (const Bytes& s : sids) rows.push_back(aceRow(aces, tableId, s, kTableRights, false));
  return rows;
}

}  // namespace jet
