/*
 * Builds a temporary server folder holding a distributor database with fixed customers, salesmen,
 * invoice lines, inventory and options rows, and beside it a salesperson work file in the state an
 * earlier build leaves. The constructor writes both databases. addDuplicateCustomer and
 * addSalespersons change the source afterwards, so tests call them after construction. expectBuilt
 * derives each table's expected rows from the source as mdbtools exports it, filtered by a Demand,
 * compares them with what a built file reads as, and then runs the database check on that file.
 */
#include "salesperson_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "demo_schema.h"
#include "table_layout.h"
#include "jet/check.h"
#include "jet/dao.h"

namespace salesperson::testing {

namespace fs = std::filesystem;
using jet::dao::DBEngine;
using readback::CsvRow;

namespace {

void run(jet::dao::Database& db, const std::vector<std::string>& statements) {
  for (const std::string& s : statements) db.Execute(s);
}

// Invoice lines per customer: before, on and after the since-date of the
// tests (2024-01-15), and one long before.
const char* const kInvoiceDates[] = {"1/14/2024", "1/15/2024", "2/1/2024", "6/1/2023"};

}  // namespace

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Kept in one static list, so the rows written to the source and the rows expectBuilt expects come
// from the same data.
const std::vector<FixtureCustomer>& SalespersonFolder::customers() {
  static const std::vector<FixtureCustomer> list = {
      {101, 2, false}, {102, 2, true}, {103, 2, false},
      {104, 20, false}, {105, 1, false}, {106, 3, true},
  };
  return list;
}

SalespersonFolder::SalespersonFolder(jet::Format format) : format_(format) {
  // The folder name holds an apostrophe, an ampersand and blanks, so every path built from
  // serverPath_ carries them; serverPath_ ends with a slash.
  const fs::path folder = root_.path() / "O'Brien & Co server";
  fs::create_directories(folder);
  serverPath_ = folder.string() + "/";
  writeDistributor(format);
  writeWorkFile();
}

// The salesmen are inserted out of id order, one name has outer blanks and one is Null. Each
// customer gets one row in every customer table and four Item_Tracking rows. The receivable number
// is 9 followed by the customer number (101 gives 9101), and each invoice number is the customer
// number followed by the date's index (101 with its third date gives 1012).
void SalespersonFolder::writeDistributor(jet::Format format) {
  auto db = demo::createDatabase(source(), format, demo::distributorTables());
  run(*db, {"INSERT INTO Salesman VALUES (20, ' AMY ')", "INSERT INTO Salesman VALUES (10, 'ZED')",
            "INSERT INTO Salesman VALUES (30, Null)"});
  for (const FixtureCustomer& c : customers()) {
    const std::string n = std::to_string(c.number);
    run(*db, {"INSERT INTO Customer VALUES (" + n + ", 'Customer " + n + "', 'Owner', '1 Main St', " +
                  "'Albany', 'NY', '12205', 'pw" + n + "', " + std::to_string(c.salesman) + ", " +
                  (c.inactive ? "True" : "False") + ", '5185550100', 25, 120.5)",
              "INSERT INTO Cust_Authorized VALUES (" + n + ", 1)",
              "INSERT INTO Cust_Pricing VALUES (" + n + ", 3, 2.75)",
              "INSERT INTO Cust_ShipTo VALUES (" + n + ", 'Dock', '2 River Rd', 'Troy')",
              "INSERT INTO Cust_Receivables VALUES (" + n + ", 9" + n + ", #1/2/2024#, 80.25)",
              "INSERT INTO Cust_Sales_History VALUES (" + n + ", '2024-01', 300)"});
    for (int k = 0; k < 4; ++k) {
      run(*db, {"INSERT INTO Item_Tracking VALUES (" + n + ", Null, 1, 2, 3, #" + kInvoiceDates[k] +
                "#, " + n + std::to_string(k) + ", 'C', False, 4.5, 1, 3.25)"});
    }
  }
  // Item 2 is the row expectBuilt leaves out of Inventory. Options_Other ids 999 and 2000 sit just
  // outside the range expectBuilt keeps, and 1000 and 1999 sit on its edges.
  run(*db, {
      "INSERT INTO Inventory VALUES (1, 71234500001, 0, Null, 1, 1, 0, 'Apples', 12, '1 LB', 9.5, "
      "13.3, 500, 40, Null, Null, 'VN-1', 'A', False, 12, Null, True, False, False, 'Alt two', 6.5)",
      "INSERT INTO Inventory VALUES (2, 71234500002, 0, Null, 1, 1, 0, 'Gone', 12, '1 LB', 9.5, "
      "13.3, 500, 40, Null, Null, Null, 'A', False, 12, Null, True, True, False, Null, 6.5)",
      "INSERT INTO Inventory VALUES (3, 71234500003, 0, Null, 2, 2, 1, 'Pears', 6, Null, 4.25, "
      "6, 501, 0, 'Thursday', 'Alt', Null, Null, True, 6, '10 ea', False, False, False, Null, 3)",
      "INSERT INTO Vendor VALUES (500, 'Orchard Co.')",
      "INSERT INTO Distributor VALUES ('Hudson Foods', '1 Pkwy', Null, 'Albany', 'NY', '12205', "
      "'5185550142', '5185550143')",
      "INSERT INTO Sales_Categories VALUES (1, 'Produce')",
      "INSERT INTO Price_Classes VALUES (1, 'Retail')",
      "INSERT INTO Options_Other VALUES (999, 'below', 'x')",
      "INSERT INTO Options_Other VALUES (1000, 'first', 'a')",
      "INSERT INTO Options_Other VALUES (1500, 'middle', 'b')",
      "INSERT INTO Options_Other VALUES (1999, 'last', 'c')",
      "INSERT INTO Options_Other VALUES (2000, 'above', 'y')",
      "INSERT INTO Settings VALUES ('InvoiceMessage', 'Thanks')",
      "INSERT INTO Inventory_Components VALUES (1, 3, 2, True, False)",
      "INSERT INTO Inventory_ExpandPrice VALUES (1, 2, 9)",
      "INSERT INTO Inventory_OpenPromo VALUES (1, 1, 0.5)",
      "INSERT INTO Inventory_Promotion VALUES (1, 'Spring', #3/1/2024#, #3/31/2024#)",
      "INSERT INTO Inventory_QtyDiscounts VALUES (1, 5, 0.25)",
      "INSERT INTO Inventory_Subclass VALUES (1, 1, 'Subclass')",
      "INSERT INTO Inventory_Specials VALUES (3, 3.99, #3/1/2024#, #4/30/2024#)",
      "INSERT INTO Inventory_xRef VALUES (1, 'XR-1')",
      "INSERT INTO TaxRates VALUES ('NY', 0.04)",
      "INSERT INTO TaxRates_City VALUES ('Albany', 0.04)",
      "INSERT INTO TaxRates_County VALUES ('Albany County', 0.04)",
      "INSERT INTO NYS_SalesTax VALUES ('Capital District', 0.08)",
      "INSERT INTO InputScreenDesc VALUES (1, 'Quick order')",
      "INSERT INTO InputScreens VALUES (1, 1, 1)",
      "INSERT INTO Salesman_Sales_History VALUES (10, '2024-01', 1000)",
      "INSERT INTO Invoice_Terms VALUES ('N30', 'Net 30 days')",
  });
  // As the distributor's database has them: per-customer look-ups use these.
  run(*db, {"CREATE INDEX c_number ON Customer (c_number)",
            "CREATE INDEX c_number ON Item_Tracking (c_number)"});
  db->Close();
}

// The table named by missingTable is left out of the work file; a name that no table has leaves
// out none.
void SalespersonFolder::writeWorkFile(const std::string& missingTable) {
  std::vector<demo::TableLayout> tables = demo::salespersonUpdateTables();
  std::erase_if(tables, [&](const demo::TableLayout& t) { return t.name == missingTable; });
  auto db = demo::createDatabase(workFile(), format_, tables);
  // With this unique index, the second customer 101 that addDuplicateCustomer puts into the source
  // can never be stored twice in the work file.
  db->Execute("CREATE UNIQUE INDEX PrimaryKey ON Customer (c_number)");
  // What earlier builds leave: an all-salespersons history, a customer of
  // another salesperson, and a subclass row.
  run(*db, {"INSERT INTO Cust_Sales_History VALUES (777, '2023-12', 5)",
            "INSERT INTO Customer (c_number, c_name) VALUES (777, 'Stale')",
            "INSERT INTO Inventory_Subclass VALUES (9, 9, 'Stale')"});
  db->Close();
}

void SalespersonFolder::addDuplicateCustomer() {
  // The source index on Customer was made without UNIQUE, so this second row for 101 is accepted
  // there.
  auto db = DBEngine::OpenDatabase(source());
  db->Execute("INSERT INTO Customer (c_number, c_name, c_salesman, c_inactive) VALUES "
              "(101, 'Twin', 2, False)");
  db->Close();
}

// Adds salesmen with ids 36 + n for n from 4 up to entries - 1: entries 6 adds ids 40 and 41,
// named "Rep 4" and "Rep 5", and entries of 4 or less adds none.
void SalespersonFolder::addSalespersons(int entries) {
  auto db = DBEngine::OpenDatabase(source());
  for (int n = 4; n < entries; ++n) {
    db->Execute("INSERT INTO Salesman VALUES (" + std::to_string(36 + n) + ", 'Rep " + std::to_string(n) + "')");
  }
  db->Close();
}

void SalespersonFolder::expectBuilt(const std::string& file, const Demand& d) const {
  std::set<std::string> taken;
  for (const FixtureCustomer& c : customers()) {
    // Only active customers are taken, those of the demanded salesman or, with position 0, of
    // every salesman.
    if (!c.inactive && (d.position == 0 || c.salesman == d.position)) taken.insert(std::to_string(c.number));
  }
  const bool all = d.position == 0;

  // The source table as mdbtools reads it: the rows `keep` accepts, cut
  // before `stopColumn` when one is given.
  using Keep = std::function<bool(const std::map<std::string, std::string>&)>;
  // The header row is always kept. keep sees each row's full values by column name, even the
  // columns that the cut drops.
  const auto expected = [this](const std::string& table, const Keep& keep, const std::string& stopColumn) {
    const std::vector<CsvRow> rows = readback::mdbExport(source(), table);
    const CsvRow& header = rows.at(0);
    size_t width = header.size();
    // If stopColumn is not in the header, find returns the end and every column is kept.
    if (!stopColumn.empty()) width = std::find(header.begin(), header.end(), stopColumn) - header.begin();
    std::vector<CsvRow> out{CsvRow(header.begin(), header.begin() + static_cast<long>(width))};
    for (size_t r = 1; r < rows.size(); ++r) {
      std::map<std::string, std::string> named;
      for (size_t c = 0; c < header.size(); ++c) named[header[c]] = rows[r][c];
      if (keep(named)) out.emplace_back(rows[r].begin(), rows[r].begin() + static_cast<long>(width));
    }
    return out;
  };
  const Keep every = [](const auto&) { return true; };
  const Keep none = [](const auto&) { return false; };
  const Keep takenCustomer = [&](const auto& row) { return taken.count(row.at("c_number")) > 0; };
  // With position 0 the other customer tables keep every row, inactive customers' rows included,
  // while Customer itself still holds only taken customers.
  const Keep customerRows = all ? every : takenCustomer;

  std::map<std::string, std::vector<CsvRow>> want;
  want["Customer"] = expected("Customer", takenCustomer, "Delivery_Amount");
  for (const char* t : {"Cust_Authorized", "Cust_Pricing", "Cust_ShipTo"}) want[t] = expected(t, customerRows, {});
  want["Cust_Receivables"] = expected("Cust_Receivables", d.loadReceivables ? customerRows : none, {});
  // Sales history comes over only for an all-salespersons build; otherwise the table is expected
  // empty, and the stale 777 row is gone in both cases.
  want["Cust_Sales_History"] = expected("Cust_Sales_History", all ? every : none, {});
  want["Item_Tracking"] = expected(
      "Item_Tracking",
      [&](const auto& row) {
        // The date is compared with d.since as text, exactly as mdbExport prints it.
        return customerRows(row) && (d.includeAllHistory || row.at("invoice_date") >= d.since);
      },
      {});
  // Inventory drops item 2 and every column from ALT_Description2 onward.
  want["Inventory"] = expected("Inventory", [](const auto& row) { return row.at("item_number") != "2"; },
                               "ALT_Description2");
  want["Options_Other"] = expected(
      "Options_Other",
      [](const auto& row) {
        const int id = std::stoi(row.at("ID_Number"));
        // Keeps 1000, 1500 and 1999 and drops 999 and 2000.
        return id >= 1000 && id <= 1999;
      },
      {});
  // Expected empty, although the source has a subclass row and the work file a stale one.
  want["Inventory_Subclass"] = expected("Inventory_Subclass", none, {});
  for (const demo::TableLayout& t : demo::salespersonUpdateTables()) {
    // Every table not handled above is expected as a full copy of the source.
    if (!want.count(t.name)) want[t.name] = expected(t.name, every, {});
  }
  for (const auto& [table, rows] : want) {
    SCOPED_TRACE(table);
    readback::expectTableReads(file, table, rows, true);
  }
  // checkDatabase must report no findings for the built file.
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
}

}  // namespace salesperson::testing
