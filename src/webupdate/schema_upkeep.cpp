/*
 * Makes sure the web update database has two tables and creates each missing one with a fixed
 * layout. hasTableNamed opens the file read-only just to list its tables. createTable reopens it,
 * runs the table's build lambda and reports the outcome through the prompter. Creation errors are
 * shown rather than raised, but a failure to open the file reaches the caller.
 */
#include "webupdate/schema_upkeep.h"

#include <QString>

#include "jet/dao.h"
#include "jet/error.h"

namespace webupdate {

using jet::dao::Database;
using jet::dao::DBEngine;
using jet::dao::Field;
using jet::dao::TableDef;

namespace {

const QString kUpdateTitle = QStringLiteral("Database Update");

// Table names compare with letter case: a table "options_other" is not the
// one the web shop asks for.
bool hasTableNamed(const std::string& webDatabasePath, const std::string& name) {
  auto db = DBEngine::OpenDatabase(webDatabasePath, true);
  for (const TableDef& t : db->TableDefs()) {
    if (t.Name == name) return true;
  }
  return false;
}

Field numberField(const TableDef& def, const char* name, int type) {
  Field f = def.CreateField(name, type);
  // Every numeric field, whether long or double, gets the one-character text "0" as its default.
  f.DefaultValue.assign(1, '0');  // not = "0": GCC 12 at -O3 warns falsely (-Wrestrict)
  return f;
}

Field textField(const TableDef& def, const char* name, int size) {
  Field f = def.CreateField(name, jet::dao::dbText, size);
  // Lets the text field hold an empty string rather than needing at least one character.
  f.AllowZeroLength = true;
  return f;
}

// Opens the database and runs `create` on it; on success shows `done`, on
// an engine error "Error Creating Table". The database is closed either way.
template <class Create>
void createTable(const std::string& webDatabasePath, ui::Prompter& prompter, const QString& done,
                 Create create) {
  // Opened outside the try, so an open failure propagates instead of being shown as "Error
  // Creating Table".
  auto db = DBEngine::OpenDatabase(webDatabasePath);
  try {
    create(*db);
  } catch (const jet::Error& e) {
    db->Close();
    prompter.message(QStringLiteral("Error Creating Table"),
                     QStringLiteral("Error: ") + QString::number(e.number()), ui::Buttons::Ok);
    return;
  }
  db->Close();
  prompter.message(done, kUpdateTitle, ui::Buttons::Ok);
}

}  // namespace

void tableCheckOption(const std::string& webDatabasePath, ui::Prompter& prompter) {
  // Runs only when no table has exactly this name, so an existing Options_Other is never altered,
  // whatever its layout.
  if (!hasTableNamed(webDatabasePath, "Options_Other")) createOptionTable(webDatabasePath, prompter);
}

void createOptionTable(const std::string& webDatabasePath, ui::Prompter& prompter) {
  createTable(webDatabasePath, prompter, QStringLiteral("New Options Table Was Created"),
              [](Database& db) {
                TableDef def = db.CreateTableDef("Options_Other");
                def.Fields.push_back(numberField(def, "ID_Number", jet::dao::dbLong));
                def.Fields.push_back(textField(def, "Description", 30));
                def.Fields.push_back(textField(def, "Option_Value", 100));
                // The table is appended before the index is built. An error from the index steps
                // therefore leaves the table in place without its index, and the error box is
                // shown.
                db.AppendTableDef(def);
                jet::dao::Index index = def.CreateIndex("ID_Number");
                index.Unique = true;
                // The unique index covers the single field ID_Number, so a second row with the
                // same ID is refused.
                index.Fields.push_back(index.CreateField("ID_Number").Name);
                db.AppendIndex(def.Name, index);
              });
}

void tableCheckCustOrder(const std::string& webDatabasePath, ui::Prompter& prompter) {
  if (!hasTableNamed(webDatabasePath, "Cust_Order")) createCustOrderTable(webDatabasePath, prompter);
}

void createCustOrderTable(const std::string& webDatabasePath, ui::Prompter& prompter) {
  createTable(webDatabasePath, prompter, QStringLiteral("New Customer Order Table Was Created"),
              [](Database& db) {
                TableDef def = db.CreateTableDef("Cust_Order");
                def.Fields.push_back(numberField(def, "C_Number", jet::dao::dbLong));
                def.Fields.push_back(numberField(def, "Item_Number", jet::dao::dbLong));
                def.Fields.push_back(numberField(def, "Qty", jet::dao::dbDouble));
                def.Fields.push_back(textField(def, "Delivery_Code", 1));
                db.AppendTableDef(def);
              });
}

}  // namespace webupdate
