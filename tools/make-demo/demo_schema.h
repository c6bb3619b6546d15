// The tables of the demo installation's databases: the distributor database
// mervod.mdb with every table and column the program reads, and the three
// update databases with the tables their builders empty and fill.
#pragma once

#include <vector>

#include "table_layout.h"

namespace demo {

// mervod.mdb. The first entries are the tables the demo fills with many
// rows; look them up by name with layoutOf.
const std::vector<TableLayout>& distributorTables();
const TableLayout& layoutOf(const char* table);

// mervod_update99.mdb: the distributor tables a salesperson update carries,
// Customer cut before Delivery_Amount and Inventory before ALT_Description2.
std::vector<TableLayout> salespersonUpdateTables();
// mervod_webU.mdb: the five tables the web site reads (Options_Other and
// Cust_Order are left to the program's own schema upkeep).
const std::vector<TableLayout>& webUpdateTables();
// custUpdate.mdb.
const std::vector<TableLayout>& customerUpdateTables();
// mvctl_web.mdb.
const TableLayout& localControlTable();

}  // namespace demo
