/*
 * Sets up a throwaway installation for the web update builder tests. The constructor writes the
 * control record and points `settings` at the helper's server folder, with all four content
 * options on, slot 1 relabelled and slot 2 disabled. `writeDistributor` and `writeWebFile` then
 * create mervod.mdb and mervod_webU.mdb in the format given to the constructor. `onDistributor`
 * and `onWebFile` run one statement each, opening and closing the database on every call.
 * `expectTable` and `leftovers` check what a build left behind.
 */
#include "web_builder_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "demo_schema.h"

namespace webtest {

namespace fs = std::filesystem;
using jet::Value;
using jet::dao::DBEngine;

// Reads the whole file in binary mode so tests can compare it byte for byte before and after a
// run; a file that cannot be opened gives an empty string.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

WebInstallation::WebInstallation(jet::Format format) : format_(format) {
  // The two text values go to the installation helper's control record; the server folder used
  // below comes from the same helper.
  install_.writeLocalControl(Value::text("D0042"), Value::text("orders.test"));
  // The trailing slash matters because `server()` and `databasePath` append file names directly to
  // `serverPath`.
  settings.serverPath = install_.serverPath().toStdString() + "/";
  settings.databasePath = settings.serverPath + "mervod.mdb";
  settings.itemMessageOption = true;
  settings.altDescOption = true;
  settings.vendorDescOption = true;
  settings.vendorItemNumberOption = true;
  // The expected default content reads category 2 as "Fresh Vegetables" rather than the
  // distributor's "Vegetables", so this label replaces the stored description.
  settings.categorySlots[1].label = "Fresh Vegetables";
  // With this slot off, the default build leaves out category 3, so item 104 "Dates" is absent
  // from the expected Inventory.
  settings.categorySlots[2].enabled = false;
}

std::string WebInstallation::server(const char* name) const { return settings.serverPath + name; }

// The database is opened and closed on each call, so no handle stays open between a test's setup
// statements and the build that reads the file.
void WebInstallation::onDistributor(const std::string& sql, const jet::dao::Params& params) {
  auto db = DBEngine::OpenDatabase(settings.databasePath);
  db->Execute(sql, params);
  db->Close();
}

void WebInstallation::onWebFile(const std::string& sql, const jet::dao::Params& params) {
  auto db = DBEngine::OpenDatabase(webFile());
  db->Execute(sql, params);
  db->Close();
}

void WebInstallation::writeDistributor() {
  // Unlike `writeWebFile`, this does not remove an existing file first; each `WebInstallation`
  // calls it once.
  auto db = DBEngine::CreateDatabase(settings.databasePath, format_);
  for (const demo::TableLayout& t : demo::distributorTables()) db->AppendTableDef(demo::tableDef(t));

  // Every item gets pack 12, price class 2 subclass 1, price 1.25, retail 1.75 and 40 on hand. The
  // UPC is 71234500000 plus the number, so item 101 gets 71234500101. Size is "1 LB" except for
  // item 102, where it is null. `web` goes to shortorderform. `section` is bound after
  // `vendorItem` to match the column order.
  const auto item = [&db](int number, int category, Value description, bool web, Value vendor,
                          Value section, Value message, Value alt, Value vendorItem, bool breakable,
                          bool inactive = false, bool heading = false) {
    db->Execute(
        "INSERT INTO Inventory (item_number, upc_number, sales_category, price_class, "
        "price_subclass, Description, Pack, Size, Price1, Retail1, Primary_Vendor, "
        "Inventory_Onhand, Item_Message, AltDesc, Vendor_ItemNumberAlpha, section2, breakable, "
        "shortorderform, i_inactive, headingFlag) "
        "VALUES (?, ?, ?, 2, 1, ?, 12, ?, 1.25, 1.75, ?, 40, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Value::longInt(number), Value::dbl(71234500000.0 + number),
         Value::integer(static_cast<int16_t>(category)), description,
         number == 102 ? Value::null() : Value::text("1 LB"), vendor, message, alt, vendorItem,
         section, Value::boolean(breakable), Value::boolean(web), Value::boolean(inactive),
         Value::boolean(heading)});
  };
  // A default-constructed `Value` fills each column the header's table shows as null.
  const Value none;
  item(101, 1, Value::text("Apples"), true, Value::longInt(500), Value::text("m v"),
       Value::text("Order early"), Value::text("Alt apples"), Value::text("VN-1"), true);
  item(102, 1, Value::text("Bananas"), false, Value::longInt(520), Value::text("VIMA"), none,
       Value::text(""), Value::text("VN-2"), true);
  item(103, 2, Value::text("Carrots"), true, none, none, Value::text("Crunchy"), none, none, false);
  item(104, 3, Value::text("Dates"), true, Value::longInt(500), Value::text("A"), none,
       Value::text("Alt dates"), none, false);
  item(105, 1, Value::text("Apricots"), true, Value::longInt(500), none, none, none, none, false,
       true);
  item(106, 1, Value::text("--- Produce ---"), true, none, none, none, none, none, false, false,
       true);
  // Both the description and vendor 501's name are null; the default content expects each to come
  // out as one space.
  item(107, 12, none, true, Value::longInt(501), Value::text("V"), none, none, none, true);

  db->Execute("INSERT INTO Vendor VALUES (500, 'Orchard Co.')");
  db->Execute("INSERT INTO Vendor VALUES (501, NULL)");
  // Customers are inserted in the order 4, 2, 3, 1. The expected content lists only 1 and then 4,
  // because 2 has an empty password and 3 a null one.
  db->Execute(
      "INSERT INTO Customer (c_number, c_name, c_coname, c_address, c_city, c_state, c_zip, "
      "c_password) VALUES (4, 'Troy Deli', NULL, '4 River Rd', 'Troy', 'NY', '12180', 'pw4')");
  db->Execute(
      "INSERT INTO Customer (c_number, c_name, c_password) VALUES (2, 'Empty Password', '')");
  db->Execute("INSERT INTO Customer (c_number, c_name, c_password) VALUES (3, 'No Password', NULL)");
  db->Execute(
      "INSERT INTO Customer (c_number, c_name, c_coname, c_address, c_city, c_state, c_zip, "
      "c_password) VALUES (1, 'Albany Market', 'Owner 1', '1 Main St', 'Albany', 'NY', '12205', "
      "'pw1')");
  // The phone is stored as ten plain digits and the fax already hyphenated; both read back as
  // "518-555-01xx".
  db->Execute(
      "INSERT INTO Distributor VALUES ('Hudson Wholesale', '1200 Industrial Pkwy', NULL, "
      "'Albany', 'NY', '12205', '5185550142', '518-555-0143')");
  // The keys 0 to 3 are stored as 16-bit integers to match the sales_category column.
  const char* const categories[] = {"Miscellaneous", "Produce", "Vegetables", "Dairy"};
  for (int c = 0; c < 4; ++c) {
    db->Execute("INSERT INTO Sales_Categories VALUES (?, ?)",
                {Value::integer(static_cast<int16_t>(c)), Value::text(categories[c])});
  }
  // Classes are inserted as 2 then 1, but the expected content lists 1 before 2.
  db->Execute("INSERT INTO Price_Classes VALUES (2, 'Retail')");
  db->Execute("INSERT INTO Price_Classes VALUES (1, 'Wholesale')");
  db->Execute("INSERT INTO Cust_Order VALUES (4, 101, 2.5, 'B')");
  db->Execute("INSERT INTO Cust_Order VALUES (1, 103, 1, 'C')");
  db->Close();
}

void WebInstallation::writeWebFile(bool withSchema) {
  // The file is removed first so each call starts from a new file, whatever an earlier call or
  // test left there.
  fs::remove(webFile());
  auto db = DBEngine::CreateDatabase(webFile(), format_);
  for (const demo::TableLayout& t : demo::webUpdateTables()) db->AppendTableDef(demo::tableDef(t));
  // Without the schema, the file lacks both tables; the demo test then adds them through
  // `tableCheckOption` and `tableCheckCustOrder`.
  if (withSchema) {
    db->AppendTableDef(demo::tableDef(
        {"Options_Other", "ID_Number:long, Description:text(30), Option_Value:text(100)"}));
    // The builder must leave this row alone: the default content expects it unchanged.
    db->Execute("INSERT INTO Options_Other VALUES (1, 'kept', 'as it was')");
    db->AppendTableDef(demo::tableDef(
        {"Cust_Order", "C_Number:long, Item_Number:long, Qty:double, Delivery_Code:text(1)"}));
  }
  // Content of an earlier build, which every build replaces.
  db->Execute("INSERT INTO Inventory (item_number, description) VALUES (999, 'old item')");
  // Row 999 in both tables must be gone after any successful build.
  db->Execute("INSERT INTO Customer (c_number, c_name) VALUES (999, 'old customer')");
  db->Close();
}

void expectTable(const std::string& file, const std::string& table, const std::vector<CsvRow>& rows) {
  // The trace labels failures with the table name, since one test checks several tables in a row.
  SCOPED_TRACE(table);
  readback::expectTableReads(file, table, rows);
}

std::vector<std::string> leftovers(const WebInstallation& install) {
  std::vector<std::string> names;
  // `server("")` yields the folder path with its trailing slash. Only direct entries are listed,
  // not subfolders.
  for (const auto& e : fs::directory_iterator(fs::path(install.server("")))) {
    const std::string name = e.path().filename().string();
    // Anything else, such as a web1.mdb left by compaction, counts as a leftover.
    if (name != "mervod.mdb" && name != "mervod_webU.mdb") names.push_back(name);
  }
  return names;
}

}  // namespace webtest
