/*
 * Fills a Jet database with demo rows from a generator seeded with a fixed value, so the picks
 * repeat from run to run as long as the order of calls stays the same. Filler opens a recordset
 * per table, appends each row through appendRow, which matches values to the schema's column names
 * by position, and closes it again. fillDistributor writes the reference tables, then inventory
 * and customers, collects the active customers, and uses them as keys for the order, tracking,
 * receivable, pricing and history rows before returning them. The login's order host and user end
 * up in Options_Other.
 */
#include "demo_data.h"

#include <array>
#include <chrono>
#include <random>

#include "demo_schema.h"

namespace demo {

using jet::Value;

namespace {

Value text(std::string s) { return Value::text(std::move(s)); }
Value number(int32_t n) { return Value::longInt(n); }
Value small(int16_t n) { return Value::integer(n); }
Value yesNo(bool b) { return Value::boolean(b); }
Value money(double amount) {
  return Value::currency(jet::Currency{static_cast<int64_t>(amount * 10000 + (amount < 0 ? -0.5 : 0.5))});
}
// Days since 1899-12-30, Jet's date origin.
Value date(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Counts whole days from the origin, for example 1900-01-01 gives 2 and 2024-03-01 gives 45352.
  const auto days = sys_days{std::chrono::year{year} / month / day} - sys_days{1899y / December / 30};
  return Value::dateTime(jet::DateTime{static_cast<double>(days.count())});
}

class Filler {
 public:
  explicit Filler(jet::dao::Database& db) : db_(db) {}
  // Opens and closes the table for this one row.
  void add(const char* table, const std::vector<Value>& values) {
    auto rs = db_.OpenRecordset(table);
    appendRow(*rs, columnNames(layoutOf(table)), values);
    rs->Close();
  }
  // Many rows through one open table.
  template <class Generate>
  void addMany(const char* table, int count, Generate generate) {
    auto rs = db_.OpenRecordset(table);
    const auto columns = columnNames(layoutOf(table));
    for (int i = 0; i < count; ++i) appendRow(*rs, columns, generate(i));
    rs->Close();
  }

 private:
  jet::dao::Database& db_;
};

const std::array<const char*, 13> kCategories = {
    "Miscellaneous", "Produce", "Frozen", "Dairy", "Bakery", "Deli", "Meat",
    "Seafood", "Beverages", "Snacks", "Paper Goods", "Cleaning", "Health & Beauty"};
const char* const kAdjectives[] = {"Fresh", "Organic", "Large", "Small", "Sliced", "Whole",
                                   "Sweet", "Spicy", "Lite", "Family Size", "Premium", "Value"};
const char* const kNouns[] = {"Apples", "Carrots", "Peas", "Yogurt", "Rolls", "Turkey",
                              "Salmon", "Cola", "Pretzels", "Towels", "Bleach", "Shampoo",
                              "Cheddar", "Bagels", "Ham", "Shrimp", "Lemonade", "Chips"};
const char* const kSizes[] = {"12 OZ", "1 LB", "5 LB", "16 OZ", "1 GAL", "24 CT", "2 LTR"};
const char* const kSectionCodes[] = {"", "V", "IM", "m v", "A", "VIMA", "x", "va", "M"};
const char* const kShops[] = {"Grocery", "Market", "Deli", "Bakery", "Cafe", "Foods", "Pantry"};
const char* const kStreets[] = {"Main St", "Elm Ave", "River Rd", "Broadway", "Lake Dr", "State St"};
const char* const kTowns[] = {"Albany", "Troy", "Schenectady", "Saratoga", "Hudson", "Cohoes"};

}  // namespace

// Stops at the shorter of values and columns, so extra values are ignored and columns past the
// last value are not set.
void appendRow(jet::dao::Recordset& table, const std::vector<std::string>& columns,
               const std::vector<Value>& values) {
  table.AddNew();
  for (size_t i = 0; i < values.size() && i < columns.size(); ++i) {
    table.SetField(columns[i], values[i]);
  }
  table.Update();
}

std::vector<DemoCustomer> fillDistributor(jet::dao::Database& db, const DemoLogin& login) {
  // Every pick and chance draws from this one generator, so adding or moving a draw shifts every
  // later value.
  std::mt19937 random(1997);
  // Inclusive at both ends, so pick(1, 24) can return 1 or 24.
  const auto pick = [&random](int from, int to) {
    return std::uniform_int_distribution<int>(from, to)(random);
  };
  // True when a roll of 1 to 100 is at most percent, for example 30 of the 100 outcomes for
  // chance(30).
  const auto chance = [&](int percent) { return pick(1, 100) <= percent; };
  Filler fill(db);

  fill.add("Distributor", {text("Hudson Valley Wholesale Foods"), text("1200 Industrial Pkwy"),
                           Value::null(), text("Albany"), text("NY"), text("12205"),
                           text("5185550142"), text("518-555-0143")});
  // Category numbers 0 to 12, one for each of the 13 names.
  for (int c = 0; c <= 12; ++c) {
    fill.add("Sales_Categories", {small(static_cast<int16_t>(c)), text(kCategories[c])});
  }
  for (int p = 1; p <= 5; ++p) {
    fill.add("Price_Classes", {small(static_cast<int16_t>(p)), text("Price class " + std::to_string(p))});
  }
  // Vendors 500 to 519; vendor 507 gets a null name.
  fill.addMany("Vendor", 20, [&](int i) {
    return std::vector<Value>{number(500 + i), i == 7 ? Value::null() : text(std::string("Vendor ") + kNouns[i % 18] + " Co.")};
  });
  // Salesman 4 is stored with a null name.
  const char* const salespersons[] = {"JOHN SMITH", "MARIA LOPEZ", " PAT O'NEIL ", nullptr, "LEE CHEN", "SAM PATEL"};
  for (int s = 1; s <= 6; ++s) {
    fill.add("Salesman", {number(s), salespersons[s - 1] ? text(salespersons[s - 1]) : Value::null()});
  }

  // Items 100001 to 100360; rows where i is a multiple of 45 are headings. Category is 1 + i % 12,
  // so category 0 never appears here.
  fill.addMany("Inventory", 360, [&](int i) {
    const bool heading = i % 45 == 0;
    const int category = 1 + i % 12;
    // Multiples of 29 get 0; when i % 50 is 7 the value equals row i - 1's, for example rows 6 and
    // 7 both get 71234500078. Multiples of 31 are stored as null below.
    const double upc = i % 29 == 0 ? 0 : 71234500000.0 + i * 13 + (i % 50 == 7 ? -13 : 0);
    const double price = pick(99, 4999) / 100.0;
    return std::vector<Value>{
        number(100001 + i),
        i % 31 == 0 ? Value::null() : Value::dbl(upc),
        chance(40) ? Value::dbl(81234500000.0 + i) : Value::dbl(0),
        chance(20) ? Value::dbl(91234500000.0 + i) : Value::null(),
        small(static_cast<int16_t>(category)),
        small(static_cast<int16_t>(1 + i % 5)),
        small(static_cast<int16_t>(i % 3)),
        heading ? text(std::string("--- ") + kCategories[category] + " ---")
                : text(std::string(kAdjectives[pick(0, 11)]) + " " + kNouns[pick(0, 17)]),
        number(pick(1, 24)),
        chance(15) ? Value::null() : text(kSizes[pick(0, 6)]),
        money(price),
        money(price * 1.4),
        number(500 + pick(0, 21)),  // 520 and 521 match no vendor
        Value::dbl(pick(0, 400)),
        chance(30) ? text("Order by Thursday for Monday delivery") : Value::null(),
        chance(25) ? text(std::string("Alt ") + kNouns[pick(0, 17)]) : Value::null(),
        chance(50) ? text("VN-" + std::to_string(7000 + i)) : Value::null(),
        chance(10) ? Value::null() : text(kSectionCodes[pick(0, 8)]),
        yesNo(chance(30)),
        number(pick(1, 48)),
        chance(40) ? text(std::to_string(pick(10, 300)) + " ea") : Value::null(),
        yesNo(chance(60)),
        yesNo(chance(5)),
        yesNo(heading),
        Value::null(),
        money(price * 0.7)};
  });

  // Customers 1000, 1007, 1014 and so on; when i % 23 is 5 the customer is inactive, which gives
  // 12 inactive and 248 active customers.
  std::vector<DemoCustomer> active;
  fill.addMany("Customer", 260, [&](int i) {
    const int customer = 1000 + i * 7;
    const int salesperson = 1 + i % 6;
    const bool inactive = i % 23 == 5;
    if (!inactive) active.push_back({customer, salesperson});
    // 65% of customers get "web" plus their number; a failed first roll makes a second draw that
    // picks empty text or null evenly.
    Value password = chance(65) ? text("web" + std::to_string(customer)) : (chance(50) ? text("") : Value::null());
    return std::vector<Value>{
        number(customer),
        text(std::string(kTowns[i % 6]) + " " + kShops[pick(0, 6)] + (i % 17 == 0 ? " & Sons" : "")),
        chance(30) ? Value::null() : text("Owner " + std::to_string(i)),
        text(std::to_string(pick(1, 999)) + " " + kStreets[pick(0, 5)]),
        text(kTowns[pick(0, 5)]),
        text("NY"),
        text(std::to_string(12000 + pick(0, 999))),
        password,
        number(salesperson),
        yesNo(inactive),
        chance(20) ? Value::null() : text("518555" + std::to_string(1000 + i)),
        money(pick(0, 50)),
        money(pick(-500, 20000) / 100.0)};
  });

  // Each pair becomes an Options_Other row named "Option N"; 1100 and 1101 come from the login,
  // and 1109 and 1119 are null.
  const std::vector<std::pair<int, Value>> options = {
      {1000, text("1")}, {1050, text("NET30")},
      {1100, text(login.orderHost)}, {1101, text(login.orderUser)},
      {1104, text("Y")}, {1105, text("y")}, {1106, text("Y")}, {1107, text(" Y")},
      {1108, text("N")}, {1109, Value::null()}, {1110, text("Y")}, {1111, text("")}, {1112, text("N")},
      {1113, text("0")},
      {1114, text("YProduce")}, {1115, text("NFrozen Foods")}, {1116, text("")}, {1117, text("Y")},
      {1118, text("YDeli & Prepared")}, {1119, Value::null()}, {1120, text("N")}, {1121, text("   ")},
      {1122, text("Y")}, {1123, text("YSnack Aisle")}, {1124, text("n")}, {1125, text("Y")},
      {1126, text("   ")}, {1127, text(" D0042pw ")}, {1128, text("41")},
      {1200, text("unused")}};
  for (const auto& [id, value] : options) {
    fill.add("Options_Other", {number(id), text("Option " + std::to_string(id)), value});
  }

  // Customers are taken in turn from active, and the item numbers stay within 100001 to 100360.
  fill.addMany("Cust_Order", 120, [&](int i) {
    return std::vector<Value>{number(active[i % active.size()].number), number(100001 + pick(0, 359)),
                              Value::dbl(pick(1, 12)), text(i % 4 == 0 ? "B" : "C")};
  });
  fill.addMany("Inventory_UPC_Alias", 40, [&](int i) {
    return std::vector<Value>{number(100001 + i * 7), Value::dbl(61234500000.0 + i), small(static_cast<int16_t>(3 + i % 2))};
  });
  // Every fourth row shares an invoice number, and rows where i % 13 is 0 get a second quantity
  // one above the first. Days stay between 1 and 28, so every month gives a valid date, and the
  // year alternates between 2023 and 2024.
  fill.addMany("Item_Tracking", 900, [&](int i) {
    const DemoCustomer& c = active[pick(0, static_cast<int>(active.size()) - 1)];
    const double price = pick(99, 4999) / 100.0;
    const int qty = pick(1, 12);
    return std::vector<Value>{number(c.number), i % 9 == 0 ? number(pick(1, 4)) : Value::null(),
                              number(100001 + pick(0, 359)), Value::dbl(qty), Value::dbl(qty + (i % 13 == 0 ? 1 : 0)),
                              date(2023 + i % 2, 1 + static_cast<unsigned>(pick(0, 11)), 1 + static_cast<unsigned>(pick(0, 27))),
                              number(50000 + i / 4), text("C"), yesNo(i % 40 == 0), money(price),
                              small(1), money(price * 0.7)};
  });
  // Customers are chosen with stride 3 over active, wrapping by its size.
  fill.addMany("Cust_Receivables", 60, [&](int i) {
    return std::vector<Value>{number(active[i * 3 % active.size()].number), number(49000 + i),
                              date(2024, 1 + static_cast<unsigned>(i % 2), 1 + static_cast<unsigned>(i % 28)), money(pick(1000, 90000) / 100.0)};
  });
  fill.addMany("Cust_Authorized", 80, [&](int i) {
    return std::vector<Value>{number(active[i % active.size()].number), number(100001 + i * 4)};
  });
  fill.addMany("Cust_Pricing", 80, [&](int i) {
    return std::vector<Value>{number(active[i * 2 % active.size()].number), number(100001 + i * 3),
                              money(pick(99, 2999) / 100.0)};
  });
  fill.addMany("Cust_ShipTo", 30, [&](int i) {
    return std::vector<Value>{number(active[i * 5 % active.size()].number), text("Dock " + std::to_string(i % 3 + 1)),
                              text(std::to_string(pick(1, 999)) + " " + kStreets[i % 6]), text(kTowns[i % 6])};
  });
  // Periods run "2024-01" to "2024-09"; with only one digit after the "0", the month never goes
  // past 9.
  fill.addMany("Cust_Sales_History", 100, [&](int i) {
    return std::vector<Value>{number(active[i % active.size()].number), text("2024-0" + std::to_string(1 + i % 9)),
                              money(pick(10000, 900000) / 100.0)};
  });
  fill.add("Settings", {text("InvoiceMessage"), text("Thank you for your business")});
  fill.add("Settings", {text("FuelSurcharge"), text("2.50")});
  fill.addMany("Inventory_Components", 12, [&](int i) {
    return std::vector<Value>{number(100010 + i), number(100200 + i), Value::dbl(1 + i % 4), yesNo(i % 2 == 0), yesNo(false)};
  });
  fill.addMany("Inventory_ExpandPrice", 20, [&](int i) {
    return std::vector<Value>{number(100001 + i), small(static_cast<int16_t>(1 + i % 3)), money(pick(99, 2999) / 100.0)};
  });
  fill.add("Inventory_Promotion", {number(1), text("Spring Savings"), date(2024, 3, 1), date(2024, 3, 31)});
  fill.add("Inventory_Promotion", {number(2), text("Summer BBQ"), date(2024, 6, 1), date(2024, 7, 15)});
  fill.addMany("Inventory_OpenPromo", 10, [&](int i) {
    return std::vector<Value>{number(1 + i % 2), number(100020 + i), money(0.25 * (1 + i % 4))};
  });
  fill.addMany("Inventory_QtyDiscounts", 10, [&](int i) {
    return std::vector<Value>{number(100030 + i), number(5 * (1 + i % 3)), money(0.10 * (1 + i % 3))};
  });
  fill.addMany("Inventory_Subclass", 6, [&](int i) {
    return std::vector<Value>{small(static_cast<int16_t>(1 + i / 3)), small(static_cast<int16_t>(i % 3)), text("Subclass " + std::to_string(i))};
  });
  fill.addMany("Inventory_Specials", 8, [&](int i) {
    return std::vector<Value>{number(100040 + i), money(pick(99, 999) / 100.0), date(2024, 3, 1), date(2024, 4, 30)};
  });
  fill.addMany("Inventory_xRef", 15, [&](int i) {
    return std::vector<Value>{number(100050 + i), text("XR-" + std::to_string(300 + i))};
  });
  fill.add("TaxRates", {text("NY"), Value::dbl(0.04)});
  fill.add("TaxRates", {text("EXM"), Value::dbl(0)});
  fill.add("TaxRates_City", {text("Albany"), Value::dbl(0.04)});
  fill.add("TaxRates_County", {text("Albany County"), Value::dbl(0.04)});
  fill.add("TaxRates_County", {text("Rensselaer County"), Value::dbl(0.04)});
  fill.add("NYS_SalesTax", {text("Capital District"), Value::dbl(0.08)});
  fill.add("InputScreenDesc", {small(1), text("Quick order")});
  fill.addMany("InputScreens", 10, [&](int i) {
    return std::vector<Value>{small(1), number(100001 + i * 11), small(static_cast<int16_t>(i + 1))};
  });
  // i / 6 gives 0 to 3 across the 24 rows, so periods are "2024-01" to "2024-04", with six
  // salesmen each.
  fill.addMany("Salesman_Sales_History", 24, [&](int i) {
    return std::vector<Value>{number(1 + i % 6), text("2024-0" + std::to_string(1 + i / 6)), money(pick(100000, 900000) / 100.0)};
  });
  fill.add("Invoice_Terms", {text("N30"), text("Net 30 days")});
  fill.add("Invoice_Terms", {text("COD"), text("Cash on delivery")});
  // The active customers, in the order they were written.
  return active;
}

}  // namespace demo
