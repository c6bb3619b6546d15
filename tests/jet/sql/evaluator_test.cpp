// Expressions evaluate with Jet's semantics: Null logic, Yes/No as -1/0,
// len(), `&`, arithmetic, LIKE with Jet wildcards, date literals and
// comparisons across types; parameters bind by position and by name.
#include <gtest/gtest.h>

#include <cctype>

#include "jet/sql/binder.h"
#include "jet/sql/evaluator.h"
#include "jet/sql/like.h"
#include "jet/sql/parser.h"

namespace {

using jet::ColumnDef;
using jet::ColumnType;
using jet::Value;
using namespace jet::sql;

// Case-insensitive order, standing in for the database's General order.
int caseless(std::string_view a, std::string_view b) {
  // Compares one character at a time after lowering each byte as an unsigned char. The first pair
  // that differs decides, and the result is the difference of the lowered codes, so "Smith"
  // against "SMITH" finds no differing pair.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  // When one string is a prefix of the other, the shorter sorts first: "smith" against "smithe"
  // gives 5 - 6 = -1, which is why "Name < 'smithe'" holds.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Sets only the name and type; every other field keeps its default, which is all the evaluator and
// planner tests need.
ColumnDef col(const char* name, ColumnType type) {
  ColumnDef c;
  c.name = name;
  c.type = type;
  return c;
}

// Row: Flag (Yes/No true), Off (Yes/No false), N (Long 7), Nothing (Null),
// Name (text "Smith"), Price (Currency 2.5), Day (date 2012-04-14).
struct Fixture {
  // The seven columns line up with the seven values of row, position by position, so reordering
  // one list without the other changes what a name reads.
  std::vector<ColumnDef> columns = {col("Flag", ColumnType::Boolean), col("Off", ColumnType::Boolean),
                                    col("N", ColumnType::Long),       col("Nothing", ColumnType::Long),
                                    col("Name", ColumnType::Text),    col("Price", ColumnType::Currency),
                                    col("Day", ColumnType::DateTime)};
  // The Currency value holds four decimal places: 25000 / 10000 = 2.5, which is why "Price & ''"
  // gives "2.5" and "Price * 2" gives {50000}.
  jet::Row row = {Value::boolean(true), Value::boolean(false), Value::longInt(7), Value::null(),
                  Value::text("Smith"), Value::currency({25000}), Value::dateTime({41013})};

  // Runs the whole pipeline for one expression. It parses the text, binds names against the
  // columns of the scope named T (a bare name that is no column becomes a parameter), resolves the
  // slots from b, and evaluates against the fixed row with caseless as the text order.
  Value eval(const std::string& text, const Bindings& b = {}) {
    ExprPtr e = parseExpression(text);
    ParameterSlots slots;
    ColumnScope scope{&columns, "T", ""};
    // bind must run before resolve, since resolve only fills the slots bind recorded. With empty
    // bindings a leftover slot raises 3061, as "Unknown = 1" shows.
    slots.bind(*e, &scope);
    const std::vector<Value> params = slots.resolve(b);
    Evaluator ev(caseless, params);
    return ev.evaluate(*e, row);
  }
};

// Each case is compared by kind as well as value, so 8 as Long and 8 as Double differ. For
// example, "Nothing = 1 And N = 7" is Null because Null And true stays Null, while "Nothing = 1
// And N = 8" is false because false decides an And regardless of Null.
TEST(SqlEvaluator, JetSemanticsTable) {
  struct Case {
    const char* expr;
    Value expected;
  };
  const Case cases[] = {
      // Null: comparisons are Null, Not Null is Null, len(Null) is Null.
      {"Nothing = 1", Value::null()},
      {"Nothing <> 1", Value::null()},
      {"Not (Nothing = 1)", Value::null()},
      {"Not Null", Value::null()},
      {"len(Nothing)", Value::null()},
      {"Nothing Is Null", Value::boolean(true)},
      {"N Is Not Null", Value::boolean(true)},
      {"Nothing = 1 Or N = 7", Value::boolean(true)},
      {"Nothing = 1 And N = 8", Value::boolean(false)},
      {"Nothing = 1 And N = 7", Value::null()},
      {"Nothing + 1", Value::null()},
      {"Nothing & 'x'", Value::text("x")},
      {"Null & Null", Value::null()},
      // Yes/No: true is -1, false 0; bare columns and Not.
      {"Flag = true", Value::boolean(true)},
      {"Flag = -1", Value::boolean(true)},
      {"Off = 0", Value::boolean(true)},
      {"Not Flag", Value::boolean(false)},
      {"not Off and not Flag", Value::boolean(false)},
      {"Flag + 0", Value::longInt(-1)},
      // Text: case-insensitive comparison, len, concatenation.
      {"Name = 'SMITH'", Value::boolean(true)},
      {"Name < 'smithe'", Value::boolean(true)},
      {"len(Name) > 0", Value::boolean(true)},
      {"len(N * 100)", Value::longInt(3)},
      {"Name & '-' & N", Value::text("Smith-7")},
      {"'a' + 'b'", Value::text("ab")},
      {"Price & ''", Value::text("2.5")},
      // Arithmetic keeps Jet's result types.
      {"N + 1", Value::longInt(8)},
      {"N / 2", Value::dbl(3.5)},
      {"N \\ 2", Value::longInt(3)},
      {"N Mod 4", Value::longInt(3)},
      {"Price * 2", Value::currency({50000})},
      {"-N", Value::longInt(-7)},
      {"2 ^ 3", Value::dbl(8)},
      {"1 + 2 * 3 = 7", Value::boolean(true)},
      // Text compared with a number reads as a number.
      {"'12' > 9", Value::boolean(true)},
      {"N = '7'", Value::boolean(true)},
      // Dates: literals are month first.
      {"Day = #4/14/2012#", Value::boolean(true)},
      {"Day >= #2012-04-15#", Value::boolean(false)},
      {"Day + 1 > #4/14/2012 23:59:59#", Value::boolean(true)},
      {"#1/31/2011# & ''", Value::text("1/31/2011")},
      // LIKE, In, Between.
      {"Name Like 'sm*'", Value::boolean(true)},
      {"Name Not Like 'sm*'", Value::boolean(false)},
      {"Nothing Like '*'", Value::null()},
      {"N In (1, 7)", Value::boolean(true)},
      {"N Not In (1, 2)", Value::boolean(true)},
      {"N Between 7 And 8", Value::boolean(true)},
  };
  Fixture f;
  for (const Case& c : cases) {
    Value got;
    // ASSERT stops at the first expression that throws rather than comparing a default Value; the
    // streamed expression names the failing case.
    ASSERT_NO_THROW(got = f.eval(c.expr)) << c.expr;
    EXPECT_EQ(got, c.expected) << c.expr;
  }
}

// Each expression must throw jet::Error with the listed number. "Name = 5" fails while "N = '7'"
// passes, so text meets a number only when the text reads as a number. An unknown function gives
// 3085, a bad LIKE set gives 93, and an unknown name with no binding gives 3061.
TEST(SqlEvaluator, ErrorsFromExpressions) {
  Fixture f;
  struct Case {
    const char* expr;
    int number;
  };
  const Case cases[] = {{"Name = 5", 3464},        {"N / 0", 11},       {"Not Name", 13},
                        {"frobnicate(N)", 3085},   {"N Like '[a'", 93}, {"Unknown = 1", 3061}};
  for (const Case& c : cases) {
    try {
      f.eval(c.expr);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
      ADD_FAILURE() << "no error for " << c.expr;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), c.number) << c.expr << ": " << e.what();
    }
  }
}

TEST(SqlEvaluator, ParametersBindByPositionAndByName) {
  Fixture f;
  Bindings b;
  b.positional = {Value::longInt(7), Value::text("smith")};
  b.named = {{"wanted", Value::longInt(2)}};
  EXPECT_EQ(f.eval("N = ? And Name = ? And [WANTED] * 3.5 = N", b), Value::boolean(true));
  // An unknown bare name is a parameter too; two missing values give
  // "Expected 2".
  try {
    // With no bindings both the ? and Who are unfilled, so the message counts two slots but names
    // only Who.
    f.eval("N = ? And Name = Who", Bindings{});
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3061);
    EXPECT_STREQ(e.what(), "Too few parameters. Expected 2. No column or parameter value named 'Who'.");
  }
}

// Calls likeMatch directly, without the evaluator. * matches any run including an empty one, ? one
// character, # one digit, [..] a set or range, [!..] its negation, and [*] a literal star. Letters
// match without regard to case, Ä included, and ? consumes the whole ü rather than one byte of it.
TEST(SqlLike, JetWildcards) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"Smith", "S*", true},        {"Smith", "s?ith", true},    {"Smith", "S?th", false},
      {"A12", "A##", true},         {"A1B", "A##", false},       {"b", "[a-c]", true},
      {"d", "[a-c]", false},        {"d", "[!a-c]", true},       {"*", "[*]", true},
      {"x*y", "*[*]*", true},       {"", "*", true},             {"abc", "*c", true},
      {"abcabd", "*abd", true},     {"abcab", "*abd", false},    {"Ärger", "ä*", true},
      {"Müller", "M?ller", true},   {"ab", "a", false},          {"a", "ab*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(likeMatch(c.text, c.pattern), c.matches) << c.text << " Like " << c.pattern;
  }
}

}  // namespace
