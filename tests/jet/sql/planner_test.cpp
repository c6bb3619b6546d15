// The planner narrows a WHERE condition to an index range whenever an
// indexed column is pinned by an equality or a range, and leaves the rest
// to a scan.
#include <gtest/gtest.h>

#include "jet/sql/binder.h"
#include "jet/sql/parser.h"
#include "jet/sql/planner.h"

namespace {

using jet::ColumnDef;
using jet::ColumnType;
using jet::IndexDef;
using jet::Value;
using namespace jet::sql;

ColumnDef col(const char* name, ColumnType type) {
  ColumnDef c;
  c.name = name;
  c.type = type;
  return c;
}


// Parses where, binds it against the five History columns, resolves any parameters, then asks
// planIndex to choose among the three indexes. The comparator is plain byte order rather than
// caseless. Columns and indexes are static, so every call sees the same definitions.
std::optional<IndexPlan> plan(const std::string& where, const Bindings& b = {}) {
  static const std::vector<ColumnDef> columns = {
      col("c_number", ColumnType::Long), col("invoice_date", ColumnType::DateTime),
      col("item", ColumnType::Text), col("qty", ColumnType::Double), col("id", ColumnType::Long)};
  // The position of each index here is the p->index the tests expect: 0 ByItem, 1 ByCustomerDate,
  // 2 PrimaryKey. The true beside invoice_date marks that key column as descending.
  static const std::vector<IndexDef> indexes = {
      IndexDef{"ByItem", {{"item", false}}, false, false, false, false, false},
      IndexDef{"ByCustomerDate", {{"c_number", false}, {"invoice_date", true}}, false, false,
               false, false, false},
      IndexDef{"PrimaryKey", {{"id", false}}, true, true, false, false, false}};
  ExprPtr e = parseExpression(where);
  ParameterSlots slots;
  ColumnScope scope{&columns, "History", ""};
  slots.bind(*e, &scope);
  const std::vector<Value> params = slots.resolve(b);
  Evaluator ev([](std::string_view x, std::string_view y) { return x.compare(y); }, params);
  return planIndex(e.get(), columns, indexes, ev);
}

// c_number = 9 also pins the prefix of ByCustomerDate, but the planner picks PrimaryKey (index 2).
// Low and high are both 123, so exactly one key qualifies.
TEST(SqlPlanner, EqualityOnUniqueIndexIsAnExactRange) {
  auto p = plan("c_number = 9 And id =123");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->index, 2u);
  ASSERT_TRUE(p->low && p->high);
  EXPECT_EQ(p->low->values, std::vector<Value>{Value::longInt(123)});
  EXPECT_EQ(p->high->values, std::vector<Value>{Value::longInt(123)});
}

// The parameter may stand on the left of the comparison; its text "42" is turned into Long 42 to
// match c_number.
TEST(SqlPlanner, ParameterTextIsConvertedToTheColumnType) {
  Bindings b;
  b.positional = {Value::text("42")};
  auto p = plan("? = c_number", b);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->low->values, std::vector<Value>{Value::longInt(42)});
}

// Low holds only c_number = 5, while high holds 5 and the date, inclusive because of >=. qty has
// no index and is left to the scan.
TEST(SqlPlanner, PrefixEqualityWithRangeOnDescendingColumn) {
  // invoice_date is descending in ByCustomerDate: keys run from late to
  // early, so the condition's lower date is the range's high end.
  auto p = plan("c_number = 5 And invoice_date >= #1/31/2011# And qty > 0");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->index, 1u);
  EXPECT_EQ(p->equalColumns, 1u);
  ASSERT_TRUE(p->low && p->high);
  EXPECT_EQ(p->low->values.size(), 1u);
  ASSERT_EQ(p->high->values.size(), 2u);
  EXPECT_EQ(p->high->values[1].kind(), Value::Kind::DateTime);
  EXPECT_TRUE(p->high->inclusive);
}

// > gives an exclusive low end, and <= an inclusive high end.
TEST(SqlPlanner, RangeOnTextIndex) {
  auto p = plan("item > 'B' And item <= 'D'");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->index, 0u);
  EXPECT_FALSE(p->low->inclusive);
  EXPECT_TRUE(p->high->inclusive);
}

// Each condition yields no plan: qty has no index, Or spans two indexes, a Null comparison is
// never true, 1.5 and 5 do not fit the column's type, c_number + 0 is not a bare column, and Not
// inverts the range.
TEST(SqlPlanner, ConditionsNoIndexCanServeScan) {
  for (const char* where : {"qty = 1", "c_number = 1 Or item = 'x'", "c_number = Null",
                            "c_number = 1.5", "item = 5", "c_number + 0 = 1",
                            "Not (c_number = 1)"}) {
    EXPECT_FALSE(plan(where)) << where;
  }
}

}  // namespace
