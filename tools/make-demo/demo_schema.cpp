/*
 * Describes every demo database as a list of TableLayout values, each a table name with its
 * columns written as "name:type" text. The text is turned into DAO table definitions by tableDef
 * when a database is created. The distributor list is the master list. The salesperson update list
 * is derived from it at each call by dropping and cutting tables. The web, customer and local
 * control layouts are written out on their own, with column spellings of their own. The lists held
 * in statics are built once and handed out by reference.
 */
#include "demo_schema.h"

#include <stdexcept>
#include <string>

namespace demo {

// Returns the full mervod.mdb schema in creation order. layoutOf and salespersonUpdateTables both
// walk this same list, so a table renamed or removed here changes what they find.
const std::vector<TableLayout>& distributorTables() {
  // A function-local static is built on first use, so every caller shares one vector and the
  // returned reference stays valid for the rest of the program.
  static const std::vector<TableLayout> tables = {
      {"Inventory",
       "item_number:long, upc_number:double, caseUPC:double, retailUPC:double, "
       "sales_category:short, price_class:short, price_subclass:short, Description:text(40), "
       "Pack:long, Size:text(12), Price1:currency, Retail1:currency, Primary_Vendor:long, "
       "Inventory_Onhand:double, Item_Message:text(60), AltDesc:text(40), "
       "Vendor_ItemNumberAlpha:text(20), section2:text(10), breakable:bit, casecount:long, "
       "unit_price:text(12), shortorderform:bit, i_inactive:bit, headingFlag:bit, "
       "ALT_Description2:text(40), Last_Cost:currency"},
      {"Vendor", "Primary_Vendor:long, V_Description:text(40)"},
      {"Customer",
       "c_number:long, c_name:text(40), c_coname:text(40), c_address:text(40), c_city:text(25), "
       "c_state:text(2), c_zip:text(10), c_password:text(20), c_salesman:long, c_inactive:bit, "
       "c_phone:text(14), Delivery_Amount:currency, c_balance:currency"},
      {"Distributor",
       "d_name:text(40), d_addr1:text(40), d_addr2:text(40), d_city:text(25), d_state:text(2), "
       "d_zip:text(10), d_phone:text(14), d_fax:text(14)"},
      {"Sales_Categories", "sales_category:short, category_desc:text(30)"},
      {"Price_Classes", "price_class:short, class_desc:text(30)"},
      {"Cust_Order", "C_Number:long, Item_Number:long, Qty:double, Delivery_Code:text(1)"},
      {"Inventory_UPC_Alias", "Item_Number:long, upc_number:double, status:short"},
      {"Options_Other", "ID_Number:long, Description:text(30), Option_Value:text(100)"},
      {"Salesman", "s_number:long, s_desc:text(30)"},
      {"Item_Tracking",
       "c_number:long, promo_number:long, item_number:long, quantity_shipped:double, "
       "quantity_ordered:double, invoice_date:date, invoice_number:long, delivery_code:text(1), "
       "credit_returnToStock:bit, price:currency, warehouseID:short, cost:currency"},
      {"Cust_Receivables",
       "c_number:long, invoice_number:long, invoice_date:date, amount_due:currency"},
      {"Cust_Authorized", "c_number:long, item_number:long"},
      {"Cust_Pricing", "c_number:long, item_number:long, price:currency"},
      {"Cust_ShipTo", "c_number:long, shipto_name:text(40), shipto_address:text(40), shipto_city:text(25)"},
      {"Cust_Sales_History", "c_number:long, period:text(7), sales:currency"},
      {"Settings", "setting_name:text(30), setting_value:text(60)"},
      {"Inventory_Components",
       "item_number:long, component_number:long, quantity:double, use_in_pricing:bit, "
       "apply_subclass_discount:bit"},
      {"Inventory_ExpandPrice", "item_number:long, price_level:short, price:currency"},
      {"Inventory_OpenPromo", "promo_number:long, item_number:long, discount:currency"},
      {"Inventory_Promotion", "promo_number:long, promo_desc:text(40), start_date:date, end_date:date"},
      {"Inventory_QtyDiscounts", "item_number:long, min_qty:long, discount:currency"},
      {"Inventory_Subclass", "price_class:short, price_subclass:short, subclass_desc:text(30)"},
      {"Inventory_Specials", "item_number:long, special_price:currency, start_date:date, end_date:date"},
      {"Inventory_xRef", "item_number:long, xref_number:text(20)"},
      {"TaxRates", "tax_code:text(4), tax_rate:double"},
      {"TaxRates_City", "city:text(25), tax_rate:double"},
      {"TaxRates_County", "county:text(25), tax_rate:double"},
      {"NYS_SalesTax", "jurisdiction:text(30), tax_rate:double"},
      {"InputScreenDesc", "screen_number:short, screen_desc:text(30)"},
      {"InputScreens", "screen_number:short, item_number:long, position:short"},
      {"Salesman_Sales_History", "s_number:long, period:text(7), sales:currency"},
      {"Invoice_Terms", "terms_code:text(4), terms_desc:text(30)"},
  };
  return tables;
}

// Linear search on the exact, case-sensitive table name. It returns the first match, so with two
// entries of the same name the later one could never be found.
const TableLayout& layoutOf(const char* table) {
  for (const TableLayout& t : distributorTables()) {
    if (t.name == table) return t;
  }
  // A name not in the list is a programming error in the demo, so it throws rather than returning
  // an empty layout.
  throw std::invalid_argument(std::string("no demo table ") + table);
}

// Builds a fresh vector on every call, keeping the distributor table order. Each table passes
// through unchanged, except that the two skipped ones are left out and the two cut ones lose their
// trailing columns.
std::vector<TableLayout> salespersonUpdateTables() {
  std::vector<TableLayout> tables;
  for (const TableLayout& t : distributorTables()) {
    // These two are left out of the salesperson update database entirely.
    if (t.name == "Cust_Order" || t.name == "Inventory_UPC_Alias") continue;
    // columnsBefore keeps the columns up to, not including, the stop column. Customer keeps
    // c_number through c_phone (11 columns), dropping Delivery_Amount and c_balance. Inventory
    // drops ALT_Description2 and Last_Cost. If the stop name were misspelled, the whole table
    // would be kept.
    if (t.name == "Customer") {
      tables.push_back(columnsBefore(t, "Delivery_Amount"));
    } else if (t.name == "Inventory") {
      tables.push_back(columnsBefore(t, "ALT_Description2"));
    } else {
      tables.push_back(t);
    }
  }
  return tables;
}

// A layout of its own rather than one derived from the distributor tables. Its column names are
// spelled differently, for example item_size for Size and web_password in place of c_password. Its
// Distributor table also adds AllowBroken, ShowPrice, ShowHistory and D_Option.
const std::vector<TableLayout>& webUpdateTables() {
  static const std::vector<TableLayout> tables = {
      {"Inventory",
       "item_number:long, upc_number:double, sales_category:short, description:text(40), "
       "pack:long, item_size:text(12), price1:currency, retail1:currency, price_class:short, "
       "breakable:bit, primary_vendor:long, v_description:text(40), "
       "Vendor_ItemNumberAlpha:text(20), Item_Message:text(60), AltDesc:text(40), "
       "inventory_onhand:double"},
      {"Customer",
       "c_number:long, c_name:text(40), c_coname:text(40), c_address:text(40), c_city:text(25), "
       "c_state:text(2), c_zip:text(10), web_password:text(20)"},
      {"Distributor",
       "d_name:text(40), d_addr1:text(40), d_addr2:text(40), d_city:text(25), d_state:text(2), "
       "d_zip:text(10), d_phone:text(14), d_fax:text(14), AllowBroken:short, ShowPrice:short, "
       "ShowHistory:short, D_Option:text(20)"},
      {"Sales_Categories", "sales_category:short, category_desc:text(30)"},
      {"Price_Classes", "price_class:short, class_desc:text(30)"},
  };
  return tables;
}

// Another separately written layout. Here the UPC table is named Inventory_UPC, not
// Inventory_UPC_Alias. Inventory carries CaseCount, Unit_Price and Qty2, and Distributor adds
// D_PW.
const std::vector<TableLayout>& customerUpdateTables() {
  static const std::vector<TableLayout> tables = {
      {"Inventory",
       "item_number:long, sales_category:short, price_class:short, description:text(40), "
       "pack:long, size:text(12), price1:currency, retail1:currency, primary_vendor:long, "
       "CaseCount:long, Inventory_Onhand:double, Item_Message:text(60), Unit_Price:text(12), "
       "Vendor_ItemNumberAlpha:text(20), breakable:bit, Qty2:text(10)"},
      {"Inventory_UPC", "item_number:long, upc_number:double, status:short"},
      {"Distributor",
       "d_name:text(40), d_addr1:text(40), d_addr2:text(40), d_city:text(25), d_state:text(2), "
       "d_zip:text(10), d_phone:text(14), d_fax:text(14), D_PW:text(20)"},
      {"Options_Other", "id_number:long, description:text(30), option_value:text(100)"},
      {"Sales_Categories", "sales_category:short, category_desc:text(30)"},
      {"Price_Classes", "price_class:short, class_desc:text(30)"},
  };
  return tables;
}

// One table. appendRow pairs values with columnNames of this layout by position, so the value list
// given for it must follow these four columns in this order.
const TableLayout& localControlTable() {
  static const TableLayout table{
      "LocalControl",
      "server_path:text(255), download_path:text(255), Security_String1:text(50), URL:text(50)"};
  return table;
}

}  // namespace demo
