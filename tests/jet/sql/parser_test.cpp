// The statements the program runs parse unchanged; malformed ones fail with
// Jet's number for the clause at fault and quote the offending expression.
#include <gtest/gtest.h>

#include "jet/sql/parser.h"

namespace {

using jet::sql::parseStatement;

// Each statement only has to parse without throwing; the result is not inspected. The list covers
// doubled quotes inside strings, IN with an external file path, bracketed names with spaces, ?
// parameters, every type name CREATE TABLE accepts, and a descending key in CREATE INDEX.
TEST(SqlParser, StatementsTheProgramRunsParse) {
  const char* statements[] = {
      "Select s_desc From salesman Order By S_Number",
      "Select * From Sales_categories Order By Sales_category",
      "delete from inventory",
      "Select item_number, upc_number, sales_category, price_class, price_subclass, Description, "
      "Pack, Size, Price1, Retail1, Primary_Vendor, Inventory_Onhand, Item_Message, AltDesc, "
      "Vendor_ItemNumberAlpha, section2, breakable from inventory where shortorderform = true and "
      "not i_inactive and not headingFlag order by sales_category, description, item_number",
      "Select * from vendor where primary_vendor = 17",
      "Select c_number, c_name, c_coname, c_address, c_city, c_state, c_zip, c_password from "
      "customer where len(c_password) > 0 order by c_number",
      "Select UPC_Number from Inventory_UPC where upc_number=?",
      "Select * from options_other where id_number >= 1100 and id_number <= 1199 order by id_number",
      "Select * from Options_Other WHERE ID_Number=1128",
      "SELECT C_Number, C_Name , c_address, c_city, c_state, c_zip  From Customer ORDER BY C_Name, "
      "c_number",
      "SELECT c_number, c_salesman FROM Customer where not c_inactive AND c_salesman = 4",
      "SELECT Count(C_Number) AS totC FROM Customer",
      "Delete From Cust_ShipTo",
      "Insert Into Customer In 'C:\\srv\\o''brien\\mervod_update99.mdb' SELECT c_number, c_name "
      "FROM Customer Where c_number =123",
      "Insert Into Item_Tracking In '/srv/u.mdb' Select c_number, item_number From Item_Tracking "
      "Where c_number =5 And invoice_date >= #1/31/2011#",
      "Insert Into Customer In '/srv/u.mdb' SELECT c_number FROM Customer WHERE Not C_Inactive",
      "Insert Into Options_Other In '/srv/u.mdb' Select ID_Number, Description, Option_Value From "
      "Options_Other Where ID_Number >= 1000 AND ID_Number <= 1999",
      "Select * from LocalControl",
      "INSERT INTO t (a, [b c]) VALUES (?, 'x''y' & [name])",
      "UPDATE t SET a = a + 1, b = Null WHERE c Is Not Null AND d LIKE 'A*'",
      "CREATE TABLE t (id COUNTER CONSTRAINT pk PRIMARY KEY, s TEXT(30) NOT NULL, m MEMO, b BYTE, "
      "i SHORT, l LONG, f SINGLE, d DOUBLE, c CURRENCY, w DATETIME, y YESNO, g GUID, o LONGBINARY)",
      "CREATE UNIQUE INDEX ux ON t (s DESC, l)",
  };
  // EXPECT rather than ASSERT, so every statement that fails to parse is reported in one run.
  for (const char* sql : statements) {
    EXPECT_NO_THROW(parseStatement(sql)) << sql;
  }
}

// COUNTER becomes a Long column with autoNumber set, and YESNO becomes Boolean. The table-level
// UNIQUE constraint becomes an index rather than a column, which is why four columns and one
// two-column unique index are expected.
TEST(SqlParser, CreateTableReadsJetTypeNames) {
  auto s = parseStatement("create table T (a text(12), b counter, c yesno, d currency, "
                          "constraint u unique (a, d))");
  // std::get throws std::bad_variant_access if the parse produced another kind of statement,
  // failing the test at this line.
  const auto& ct = std::get<jet::sql::CreateTableStatement>(s);
  ASSERT_EQ(ct.columns.size(), 4u);
  EXPECT_EQ(ct.columns[0].type, jet::ColumnType::Text);
  EXPECT_EQ(ct.columns[0].size, 12);
  EXPECT_EQ(ct.columns[1].type, jet::ColumnType::Long);
  EXPECT_TRUE(ct.columns[1].autoNumber);
  EXPECT_EQ(ct.columns[2].type, jet::ColumnType::Boolean);
  EXPECT_EQ(ct.columns[3].type, jet::ColumnType::Currency);
  ASSERT_EQ(ct.indexes.size(), 1u);
  EXPECT_TRUE(ct.indexes[0].unique);
  EXPECT_EQ(ct.indexes[0].columns.size(), 2u);
}

// The number identifies the clause at fault: 3075 an expression, 3131 FROM, 3134 INSERT INTO, 3144
// UPDATE, 3135 DELETE, 3129 an unknown verb or empty text, 3142 text after the end, 3292 and 3291
// table and index definitions, 3251 unsupported Jet SQL, and 3085 an unsupported function.
TEST(SqlParser, SyntaxErrorsCarryJetNumbersAndQuoteTheFault) {
  struct Case {
    const char* sql;
    int number;
    const char* quoted;  // text the message must contain
  };
  // The message need only contain the fragment. "'open" therefore passes whatever follows the
  // unterminated string, and "''" stands for the empty item between the two commas.
  const Case cases[] = {
      // A lookup built from a missing value ends with its equals sign.
      {"Select * from vendor where primary_vendor = ", 3075, "'primary_vendor ='"},
      {"Select * from t where a = 1 b = 2", 3075, "'a = 1 b = 2'"},
      {"Select a,, b from t", 3075, "''"},
      {"Select * from t where name = 'open", 3075, "'open"},
      {"Select * from t where d = #13/45/2001#", 3075, "#13/45/2001#"},
      {"Select * from t where (a = 1 order by a", 3075, "(a = 1"},
      {"Select * From", 3131, "FROM clause"},
      {"Select * From t u v", 3131, "FROM clause"},
      {"Insert Into t In 'x.mdb' Selec * From u", 3134, "INSERT INTO"},
      {"Insert Into t In 'x.mdb' Select * From", 3134, "INSERT INTO"},
      {"Insert t Select * From u", 3134, "INSERT INTO"},
      {"Update t a = 1", 3144, "UPDATE"},
      {"Delete t", 3135, "DELETE"},
      {"Selec * from t", 3129, "Invalid SQL statement"},
      {"", 3129, "Invalid SQL statement"},
      {"Delete From t; x", 3142, "after end"},
      {"Create Table t (a FOO)", 3292, "field definition"},
      {"Create Index i t (a)", 3291, "CREATE INDEX"},
      // Jet SQL this engine does not run names what it refuses.
      {"Select Top 5 * From t", 3251, "'TOP' is not supported"},
      {"Select Distinct a From t", 3251, "'DISTINCT' is not supported"},
      {"Select a, Count(b) From t Group By a", 3251, "'GROUP BY' is not supported"},
      {"Select a From t Where b = 1 Group By a", 3251, "'GROUP BY' is not supported"},
      {"Select * From t Inner Join u On t.a = u.a", 3251, "'JOIN' is not supported"},
      {"Select * From t x Left Join u On x.a = u.a", 3251, "'JOIN' is not supported"},
      {"Select * From t, u", 3251, "'JOIN' is not supported"},
      {"Select * From t Order By a Union Select * From u", 3251, "'UNION' is not supported"},
      {"Select Trim(a) From t", 3085, "'Trim' is not supported"},
      {"Delete From t Where a In (Select b From u)", 3251, "(subquery)' is not supported"},
  };
  // A case passes only when both the number and the quoted fragment match; parsing without an
  // error is reported as a failure and the loop continues.
  for (const Case& c : cases) {
    try {
      parseStatement(c.sql);
      ADD_FAILURE() << "no error for: " << c.sql;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), c.number) << c.sql << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.quoted), std::string::npos)
          << c.sql << " -> " << e.what();
    }
  }
}

}  // namespace
