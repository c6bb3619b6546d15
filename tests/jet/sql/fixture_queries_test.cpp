// Queries against a database Access wrote return what the independent
// dump of the same file says: names match without regard to case, ORDER BY
// on text follows the order of Access's own text index, bare Yes/No columns
// and Null comparisons follow Jet, and index ranges find the same rows a
// scan would.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "jet/core/readback.h"
#include "jet/sql/executor.h"
#include "test_support.h"

namespace {

using jet::Value;
using jet::sql::Bindings;
using jet::sql::Executor;

class NorthwindQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = folder_.fixtureCopy("mdbtestdata-nwind.mdb");
    if (file_.empty()) GTEST_SKIP() << "shared fixtures absent";
    db_ = jet::Database::open(file_, true);
    ex_ = std::make_unique<Executor>(*db_);
  }

  // The dump of a table made by mdb-export when the fixtures were taken.
  static std::vector<readback::CsvRow> dump(const std::string& table) {
    std::ifstream in(std::string(BRAMLO_FIXTURES_DIR) + "/jet-expected/mdbtestdata-nwind.mdb/" +
                     table + ".csv");
    std::stringstream text;
    text << in.rdbuf();
    return readback::parseCsv(text.str());
  }
  static size_t column(const std::vector<readback::CsvRow>& rows, const std::string& name) {
    return static_cast<size_t>(std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin());
  }
  int64_t count(const std::string& sql, const Bindings& b = {}) {
    const auto rs = ex_->query(sql, b);
    return rs.rows.at(0).at(0).asLong();
  }

  sqltest::TempFolder folder_;
  std::string file_;
  std::unique_ptr<jet::Database> db_;
  std::unique_ptr<Executor> ex_;
};

TEST_F(NorthwindQueries, CountsAgreeWithTheDump) {
  const auto products = dump("Products");
  const size_t discontinued = column(products, "Discontinued");
  const auto expectedDiscontinued = std::count_if(
      products.begin() + 1, products.end(), [&](const auto& r) { return r[discontinued] == "1"; });
  EXPECT_EQ(count("Select Count(ProductID) AS n From Products Where Discontinued"),
            expectedDiscontinued);
  EXPECT_EQ(count("Select Count(*) From products Where Not discontinued = true"),
            static_cast<int64_t>(products.size() - 1) - expectedDiscontinued);

  const auto customers = dump("Customers");
  const size_t region = column(customers, "Region");
  const auto noRegion = std::count_if(customers.begin() + 1, customers.end(),
                                      [&](const auto& r) { return r[region].empty(); });
  EXPECT_EQ(count("Select Count(*) From CUSTOMERS Where Region Is Null"), noRegion);
  // A comparison with Null is never true, in either sense.
  EXPECT_EQ(count("Select Count(*) From Customers Where Region = Null Or Not (Region = Null)"), 0);
  // Count(column) leaves Nulls out.
  EXPECT_EQ(count("Select Count(Region) From Customers"),
            static_cast<int64_t>(customers.size() - 1) - noRegion);

  const auto orders = dump("Orders");
  const size_t orderDate = column(orders, "OrderDate");
  const size_t customer = column(orders, "CustomerID");
  const auto since = std::count_if(orders.begin() + 1, orders.end(), [&](const auto& r) {
    return r[orderDate] >= "1996-01-01" && r[customer] == "ALFKI";
  });
  // CustomerID is indexed: the range must find what the dump holds, with
  // the parameter matched without regard to case.
  EXPECT_EQ(count("SELECT Count(OrderID) AS n FROM Orders WHERE customerid = ? AND "
                  "OrderDate >= #1/1/1996#",
                  Bindings{{Value::text("alfki")}, {}}),
            since);
}

TEST_F(NorthwindQueries, IndexRangeAndScanFindTheSameRows) {
  // OrderID is the primary key; EmployeeID has an index; ShipCity has none.
  for (const char* where : {"OrderID >= 10500 And OrderID < 10520", "EmployeeID = 3",
                            "ShipCity = 'graz'", "EmployeeID = 3 And OrderID > 10900"}) {
    const auto indexed = ex_->query(std::string("Select OrderID From Orders Where ") + where +
                                        " Order By OrderID", {});
    const auto scanned = ex_->query(std::string("Select OrderID From Orders Where (") + where +
                                        ") And OrderID + 0 = OrderID Order By OrderID", {});
    EXPECT_FALSE(indexed.rows.empty()) << where;
    EXPECT_EQ(indexed.rows, scanned.rows) << where;
  }
}

TEST_F(NorthwindQueries, OrderByTextFollowsAccessIndexOrder) {
  jet::Table& customers = db_->table("Customers");
  size_t byName = customers.indexes().size();
  for (size_t i = 0; i < customers.indexes().size(); ++i) {
    const auto& cols = customers.indexes()[i].columns;
    if (cols.size() == 1 && cols[0].column == "CompanyName") byName = i;
  }
  ASSERT_LT(byName, customers.indexes().size());
  std::vector<std::string> indexOrder;
  const int name = customers.columnIndex("CompanyName");
  for (auto c = customers.indexRange(byName, std::nullopt, std::nullopt); c->next();) {
    indexOrder.push_back(c->row()[static_cast<size_t>(name)].asText());
  }
  // Ordering by an expression keeps the planner away from the index, so
  // the sort itself is what is compared with Access's key order.
  const auto rs = ex_->query("select companyname from customers order by companyname & ''", {});
  std::vector<std::string> sorted;
  for (const auto& row : rs.rows) sorted.push_back(row[0].asText());
  EXPECT_EQ(sorted, indexOrder);
}

TEST_F(NorthwindQueries, StatementErrorsNameWhatIsMissing) {
  try {
    ex_->query("Select * From Custommers", {});
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3078);
    EXPECT_NE(std::string(e.what()).find("'Custommers'"), std::string::npos);
  }
  try {
    ex_->query("Select CompanyNam From Customers", {});
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3061);
  }
}

}  // namespace
