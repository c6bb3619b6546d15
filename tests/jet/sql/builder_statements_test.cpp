// The builders' statements, run unchanged against a small distributor
// database written by our engine, return the rows Access would.
#include <gtest/gtest.h>

#include "jet/dao.h"
#include "test_support.h"

namespace {

using jet::Value;
using jet::dao::DBEngine;
using jet::dao::Params;

// Each test gets its own fresh database: SetUp builds it in a temporary folder, and the tests read
// it back through column.
class BuilderStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    // folder_ is declared before db_, so db_ is destroyed first and the database handle goes
    // before the folder that holds its file.
    db_ = DBEngine::CreateDatabase(folder_.file("mervod.mdb"), jet::Format::Jet4);
    // Each row is there for one filter. Item 12 is off the short order form, 13 is inactive, and
    // 14 is a heading with a Null vendor. The passwords 'pw', '', Null and 'a' test len() > 0. IDs
    // 1099 and 1200 sit just outside the range 1100 to 1199.
    const char* script[] = {
        "CREATE TABLE Inventory (Item_Number LONG, UPC_Number DOUBLE, Sales_Category SHORT, "
        "Description TEXT(40), Primary_Vendor LONG, ShortOrderForm YESNO, I_Inactive YESNO, "
        "HeadingFlag YESNO)",
        "CREATE UNIQUE INDEX PrimaryKey ON Inventory (Item_Number)",
        "INSERT INTO Inventory VALUES (10, 11111, 2, 'apples', 7, true, false, false)",
        "INSERT INTO Inventory VALUES (11, 22222, 1, 'Zucchini', 7, true, false, false)",
        "INSERT INTO Inventory VALUES (12, 33333, 1, 'banana', 8, false, false, false)",
        "INSERT INTO Inventory VALUES (13, 44444, 1, 'Banana', 9, true, true, false)",
        "INSERT INTO Inventory VALUES (14, 55555, 1, 'FRUIT', Null, true, false, true)",
        "INSERT INTO Inventory VALUES (15, 66666, 1, 'apples', 8, true, false, false)",
        "CREATE TABLE Vendor (Primary_Vendor LONG, V_Description TEXT(30))",
        "INSERT INTO Vendor VALUES (7, 'Orchard Co')",
        "INSERT INTO Vendor VALUES (8, 'Banana Bros')",
        "CREATE TABLE Customer (C_Number LONG, C_Name TEXT(30), C_Password TEXT(10), "
        "C_Inactive YESNO, C_Salesman LONG, C_Address TEXT(30), C_City TEXT(20), C_State TEXT(2), "
        "C_Zip TEXT(10))",
        "INSERT INTO Customer (C_Number, C_Name, C_Password, C_Inactive, C_Salesman) "
        "VALUES (5, 'Main St Deli', 'pw', false, 4)",
        "INSERT INTO Customer (C_Number, C_Name, C_Password, C_Inactive, C_Salesman) "
        "VALUES (3, 'corner shop', '', false, 4)",
        "INSERT INTO Customer (C_Number, C_Name, C_Password, C_Inactive, C_Salesman) "
        "VALUES (9, 'Closed Inc', Null, true, 4)",
        "INSERT INTO Customer (C_Number, C_Name, C_Password, C_Inactive, C_Salesman) "
        "VALUES (1, 'Alpha', 'a', false, 2)",
        "CREATE TABLE Options_Other (ID_Number LONG, Description TEXT(30), Option_Value TEXT(100))",
        "INSERT INTO Options_Other VALUES (1128, 'counter', '41')",
        "INSERT INTO Options_Other VALUES (1099, 'before', 'x')",
        "INSERT INTO Options_Other VALUES (1100, 'host', 'ftp.example')",
        "INSERT INTO Options_Other VALUES (1200, 'after', 'y')",
    };
    for (const char* sql : script) db_->Execute(sql);
  }

  // Runs sql with params and returns the named field of every row, in recordset order, as text. A
  // Null comes back as "<null>", so it can be told apart from empty text.
  std::vector<std::string> column(const std::string& sql, const char* field,
                                  const Params& params = {}) {
    std::vector<std::string> out;
    // Eof is checked before the first read, so a query with no rows gives an empty vector.
    for (auto rs = db_->OpenRecordset(sql, params); !rs->Eof(); rs->MoveNext()) {
      // Callers pass names in another case than the table declares, for example item_number for
      // Item_Number or v_description for V_Description.
      const Value& v = rs->Fields(field);
      out.push_back(v.isNull() ? "<null>" : jet::sql::textOf(v));
    }
    return out;
  }

  sqltest::TempFolder folder_;
  std::shared_ptr<jet::dao::Database> db_;
};

// Rows 10, 11 and 15 pass all three filters. Category 1 sorts first, and within it 'apples' (15)
// comes before 'Zucchini' (11) with case ignored. Category 2 then gives 10, so the result is 15,
// 11, 10.
TEST_F(BuilderStatements, ItemQueriesFilterAndSortAsWritten) {
  // Web items only: active, not headings, on the short order form; by
  // category, then description in the sort order (case ignored), then
  // item number.
  EXPECT_EQ(column("Select item_number, upc_number, sales_category, Description, Primary_Vendor "
                   "from inventory where shortorderform = true and not i_inactive and not "
                   "headingFlag order by sales_category, description, item_number",
                   "Item_Number"),
            (std::vector<std::string>{"15", "11", "10"}));
  // Without the short order form filter, row 12 'banana' joins category 1 between apples and
  // Zucchini, giving 15, 12, 11, 10.
  EXPECT_EQ(column("Select item_number from inventory where not i_inactive and not headingFlag "
                   "order by sales_category, description, item_number",
                   "item_number"),
            (std::vector<std::string>{"15", "12", "11", "10"}));
}

TEST_F(BuilderStatements, LookupsWithANumberAfterTheEqualsSign) {
  EXPECT_EQ(column("Select * from vendor where primary_vendor = 8", "v_description"),
            std::vector<std::string>{"Banana Bros"});
  // No vendor 9 exists, although item 13 names one, so the result is empty.
  EXPECT_TRUE(column("Select * from vendor where primary_vendor = 9", "v_description").empty());
  EXPECT_EQ(column("Select * from vendor where primary_vendor = ?", "v_description",
                   Params{Value::longInt(7)}),
            std::vector<std::string>{"Orchard Co"});
  // An item without a vendor makes the text end at "=": Jet rejects it.
  try {
    // The same statement as at 85, but with no value after the equals sign.
    db_->OpenRecordset("Select * from vendor where primary_vendor = ");
    // This is reached only if OpenRecordset did not throw.
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3075);
  }
}

TEST_F(BuilderStatements, CustomerAndOptionQueries) {
  // Customer 3 has '' (length 0) and customer 9 has a Null password, whose length is not greater
  // than 0. That leaves 1 ('a') and 5 ('pw').
  EXPECT_EQ(column("Select c_number, c_name, c_password from customer where len(c_password) > 0 "
                   "order by c_number",
                   "c_number"),
            (std::vector<std::string>{"1", "5"}));
  // There is no ORDER BY, so the expected 5, 3 is the order the rows were inserted. Customer 9 is
  // inactive and customer 1 has salesman 2.
  EXPECT_EQ(column("SELECT c_number, c_salesman FROM Customer where not c_inactive AND "
                   "c_salesman = 4",
                   "c_number"),
            (std::vector<std::string>{"5", "3"}));
  // Count(C_Number) skips Nulls, but every customer has a number, so all 4 are counted.
  EXPECT_EQ(column("SELECT Count(C_Number) AS totC FROM Customer", "totC"),
            std::vector<std::string>{"4"});
  // With case ignored, the names sort Alpha (1), Closed Inc (9), corner shop (3), Main St Deli
  // (5).
  EXPECT_EQ(column("SELECT C_Number, C_Name , c_address, c_city, c_state, c_zip  From Customer "
                   "ORDER BY C_Name, c_number",
                   "c_number"),
            (std::vector<std::string>{"1", "9", "3", "5"}));
  // Both bounds are inclusive, so 1100 and 1128 are kept, while 1099 and 1200 fall just outside.
  EXPECT_EQ(column("Select * from options_other where id_number >= 1100 and id_number <= 1199 "
                   "order by id_number",
                   "ID_Number"),
            (std::vector<std::string>{"1100", "1128"}));
  // Option_Value is text, so '41' reads back unchanged as "41".
  EXPECT_EQ(column("Select * from Options_Other WHERE ID_Number=1128", "Option_Value"),
            std::vector<std::string>{"41"});
}

}  // namespace
