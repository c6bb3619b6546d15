/*
 * Builds the server folder the customer tests run in: mervod.mdb and custUpdate.mdb, created in
 * the folder's temporary directory in the chosen Jet format with fixed table layouts. Each helper
 * opens its database, runs its statements and closes it again, so no handle stays open between
 * calls or while the code under test runs. createDistributor has to run before addItems,
 * addAliases or execute, and createCustomerUpdate before executeOnUpdate, since those only open
 * existing files.
 */
#include "customer_files.h"

#include <fstream>
#include <iterator>

namespace customertest {

// The whole file is read in binary mode; if the file cannot be opened, both iterators are at end
// and the result is empty.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using jet::Value;
using jet::dao::DBEngine;

// The temporary directory comes from dir_'s default construction; the format chosen here is used
// by both create calls.
ServerFolder::ServerFolder(jet::Format format) : format_(format) {}

void ServerFolder::createDistributor() {
  auto db = DBEngine::CreateDatabase(file("mervod.mdb"), format_);
  // The source Inventory table keeps the three UPC columns and the flag columns that the target's
  // Inventory lacks. Options_Other gets a unique index on ID_Number.
  for (const char* statement : {
           "CREATE TABLE Inventory (item_number LONG, upc_number DOUBLE, caseUPC DOUBLE, retailUPC DOUBLE, "
           "sales_category SHORT, price_class SHORT, price_subclass SHORT, Description TEXT(40), Pack LONG, "
           "Size TEXT(12), Price1 CURRENCY, Retail1 CURRENCY, Primary_Vendor LONG, Inventory_Onhand DOUBLE, "
           "Item_Message TEXT(60), AltDesc TEXT(40), Vendor_ItemNumberAlpha TEXT(20), section2 TEXT(10), "
           "breakable BIT, casecount LONG, unit_price TEXT(12), shortorderform BIT, i_inactive BIT, "
           "headingFlag BIT)",
           "CREATE TABLE Inventory_UPC_Alias (Item_Number LONG, upc_number DOUBLE, status SHORT)",
           "CREATE TABLE Distributor (d_name TEXT(40), d_addr1 TEXT(40), d_addr2 TEXT(40), d_city TEXT(25), "
           "d_state TEXT(2), d_zip TEXT(10), d_phone TEXT(14), d_fax TEXT(14))",
           "CREATE TABLE Options_Other (ID_Number LONG, Description TEXT(30), Option_Value TEXT(100))",
           "CREATE UNIQUE INDEX PrimaryKey ON Options_Other (ID_Number)",
           "CREATE TABLE Sales_Categories (sales_category SHORT, category_desc TEXT(30))",
           "CREATE TABLE Price_Classes (price_class SHORT, class_desc TEXT(30))",
           "CREATE TABLE Customer (c_number LONG, c_name TEXT(40), c_address TEXT(40), c_city TEXT(25), "
           "c_state TEXT(2), c_zip TEXT(10))"}) {
    db->Execute(statement);
  }
  db->Close();
}

void ServerFolder::createCustomerUpdate() {
  auto db = DBEngine::CreateDatabase(file("custUpdate.mdb"), format_);
  // The target Distributor table adds D_PW to the source layout; Inventory_UPC holds the item and
  // UPC pairs the builder claims.
  for (const char* statement : {
           "CREATE TABLE Inventory (item_number LONG, sales_category SHORT, price_class SHORT, "
           "description TEXT(40), pack LONG, size TEXT(12), price1 CURRENCY, retail1 CURRENCY, "
           "primary_vendor LONG, CaseCount LONG, Inventory_Onhand DOUBLE, Item_Message TEXT(60), "
           "Unit_Price TEXT(12), Vendor_ItemNumberAlpha TEXT(20), breakable BIT, Qty2 TEXT(10))",
           "CREATE TABLE Inventory_UPC (item_number LONG, upc_number DOUBLE, status SHORT)",
           "CREATE TABLE Distributor (d_name TEXT(40), d_addr1 TEXT(40), d_addr2 TEXT(40), d_city TEXT(25), "
           "d_state TEXT(2), d_zip TEXT(10), d_phone TEXT(14), d_fax TEXT(14), D_PW TEXT(20))",
           "CREATE TABLE Options_Other (id_number LONG, description TEXT(30), option_value TEXT(100))",
           "CREATE TABLE Sales_Categories (sales_category SHORT, category_desc TEXT(30))",
           "CREATE TABLE Price_Classes (price_class SHORT, class_desc TEXT(30))"}) {
    db->Execute(statement);
  }
  db->Close();
}

void ServerFolder::addItems(const std::vector<Item>& items) {
  auto db = DBEngine::OpenDatabase(file("mervod.mdb"));
  for (const Item& i : items) {
    // Placeholders map, in order: number, upc, caseUPC, retailUPC, category, description,
    // Vendor_ItemNumberAlpha, breakable, shortorderform (from web), i_inactive and headingFlag.
    // Everything else is a literal, e.g. pack 12, price1 2.5, casecount 6.
    db->Execute(
        "INSERT INTO Inventory VALUES (?, ?, ?, ?, ?, 1, 0, ?, 12, NULL, 2.5, 3.75, 500, 40, NULL, 'alt', "
        "?, 'A', ?, 6, NULL, ?, ?, ?)",
        {Value::longInt(i.number), i.upc, i.caseUpc, i.retailUpc, i.category, Value::text(i.description),
         Value::text(std::string("V").append(std::to_string(i.number))), Value::boolean(i.breakable), Value::boolean(i.web),
         Value::boolean(i.inactive), Value::boolean(i.heading)});
  }
  db->Close();
}

void ServerFolder::addAliases(const std::vector<Alias>& aliases) {
  auto db = DBEngine::OpenDatabase(file("mervod.mdb"));
  for (const Alias& a : aliases) {
    // status is narrowed to 16 bits for the SHORT column.
    db->Execute("INSERT INTO Inventory_UPC_Alias VALUES (?, ?, ?)",
                {Value::longInt(a.item), a.upc, Value::integer(static_cast<int16_t>(a.status))});
  }
  db->Close();
}

// Runs one statement on mervod.mdb.
void ServerFolder::execute(const std::string& sql, const jet::dao::Params& params) {
  auto db = DBEngine::OpenDatabase(file("mervod.mdb"));
  db->Execute(sql, params);
  db->Close();
}

// Runs one statement on custUpdate.mdb.
void ServerFolder::executeOnUpdate(const std::string& sql, const jet::dao::Params& params) {
  auto db = DBEngine::OpenDatabase(file("custUpdate.mdb"));
  db->Execute(sql, params);
  db->Close();
}

}  // namespace customertest
