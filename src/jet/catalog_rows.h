// Rows the writer puts into the system catalog (MSysObjects) and the
// permission table (MSysACEs).
//
// MSysObjects groups objects under container rows: "Tables" (Id 0x0F000001),
// "Databases" and "Relationships", all children of the root 0x0F000000, and
// the database object "MSysDb" (Id 0x10000000, under "Databases"). A table's
// Id is its TDEF page. System objects carry 0x80000000 in Flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

namespace catalog_id {
inline constexpr int32_t kRoot = 0x0F000000;
inline constexpr int32_t kTables = 0x0F000001;
inline constexpr int32_t kDatabases = 0x0F000002;
inline constexpr int32_t kRelationships = 0x0F000003;
inline constexpr int32_t kDatabaseObject = 0x10000000;
}  // namespace catalog_id

namespace catalog_flag {
inline constexpr uint32_t kSystemObject = 0x80000000;
}  // namespace catalog_flag

struct CatalogRow {
  int32_t id = 0;
  int32_t parentId = 0;
  std::string name;
  int16_t type = 0;
  uint32_t flags = 0;
  Bytes properties;  // LvProp blob, empty for none
  Bytes owner;       // Owner SID; empty for the owner of the system objects
};

// The current local date and time as a Jet date (days since 1899-12-30).
double jetNow();

class CatalogRows {
 public:
  // `created`: the date stamped on every row (Jet date/time).
  CatalogRows(Format format, double created);

  // The container rows and MSysDb of a new database.
  std::vector<CatalogRow> containers() const;

  // The MSysObjects row for `row`, laid out by the column names of
  // `objects` (MSysObjects itself).
  Row objectRow(const CatalogRow& row, const Table& objects) const;

  // The permission rows of a new database's system objects, laid out by the
  // columns of `aces` (MSysACEs).
  std::vector<Row> initialAces(uint32_t objectsPage, uint32_t acesPage, uint32_t queriesPage,
                               uint32_t relationshipsPage, const Table& aces) const;

  // The owner of the database object MSysDb, as `objects` (MSysObjects)
  // holds it: Access makes it the owner of every table created later.
  Bytes databaseOwner(const Table& objects) const;

  // The permission rows Access gives a new table: rights 1048319 (all but
  // administering it) for the database's owner and for every account the
  // "Tables" container hands rights down to (its inheritable rows in
  // `aces`), the admins group aside, which holds its rights through the
  // container (rights 983294 there).
  std::vector<Row> tableAces(int32_t tableId, const Bytes& owner, const Table& aces) const;

 private:
  Format format_;
  double created_;
};

}  // namespace jet
