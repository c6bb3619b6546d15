/*
 * Drives the options pass without a database: resetOptions, then applyOptionRow for each (ID,
 * value) pair, then finishOptions, in that order, with one OptionLogin passed through the calls,
 * as loadOptions does. The tests cover which login row decides the password, when passwordPrefix
 * is needed, the Y flags, category slots, number and text parsing, and the errors for null login
 * rows and overflowing numbers.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/installation_settings.h"
#include "jet/error.h"

namespace core {
namespace {

using jet::Value;
using Rows = std::vector<std::pair<int, Value>>;

// Runs the rows through the options pass the way loadOptions visits them.
AppSettings visit(const Rows& rows, std::optional<std::string> prefix = "#") {
  // Starts with a provisional host and user, so the tests can see what reset clears, and with a
  // siteDomain for building distributorFolder.
  AppSettings s;
  s.passwordPrefix = std::move(prefix);
  s.siteDomain = "shop.test";
  s.orderHost = "provisional.host";
  s.orderUser = "provisional";
  resetOptions(s);
  OptionLogin login;
  for (const auto& [id, value] : rows) applyOptionRow(s, login, id, value);
  finishOptions(s, login);
  return s;
}

TEST(Options, StoredOrderOfTheLoginRowsDecidesThePassword) {
  const Value user = Value::text("D0042"), password = Value::text("secret");
  // Whichever login row comes later decides: user last gives prefix plus user, "#D0042"; password
  // last gives "secret".
  auto userLast = visit({{1102, password}, {1101, user}});
  EXPECT_EQ(userLast.orderPassword, "#D0042");
  auto passwordLast = visit({{1101, user}, {1102, password}});
  EXPECT_EQ(passwordLast.orderPassword, "secret");
  EXPECT_EQ(passwordLast.orderUser, "D0042");
  // The folder is "/sites/", then siteDomain, then "/database/", then the user, then "/".
  EXPECT_EQ(passwordLast.distributorFolder, "/sites/shop.test/database/D0042/");

  // Login rows are not trimmed; the prefix goes before " u " exactly as it stands.
  auto untrimmed = visit({{1100, Value::text(" ftp.host ")}, {1101, Value::text(" u ")}});
  EXPECT_EQ(untrimmed.orderHost, " ftp.host ");
  EXPECT_EQ(untrimmed.orderPassword, "# u ");

  // With no rows, reset clears the provisional host and user, and no password is formed.
  auto none = visit({});
  EXPECT_EQ(none.orderHost, "");
  EXPECT_EQ(none.orderUser, "");
  EXPECT_EQ(none.orderPassword, "");
}

// bramlo.ini may leave passwordPrefix out as long as the password row
// decides the password.
TEST(Options, PasswordPrefixIsNeededOnlyWhenNoPasswordRowDecides) {
  const Value user = Value::text("D0042"), password = Value::text("secret");
  EXPECT_EQ(visit({{1101, user}, {1102, password}}, std::nullopt).orderPassword, "secret");
  EXPECT_EQ(visit({}, std::nullopt).orderPassword, "");
  // With no prefix set, a user row alone, or a user row after the password row, needs the prefix
  // and raises InstallationError.
  for (const Rows& rows : {Rows{{1101, user}}, Rows{{1102, password}, {1101, user}}}) {
    try {
      visit(rows, std::nullopt);
      ADD_FAILURE() << "a password formed with the prefix needs it";
    } catch (const InstallationError& e) {
      // rfind with position 0 tests that the message starts with this text.
      EXPECT_EQ(std::string(e.what()).rfind("bramlo.ini: the setting \"passwordPrefix\" is missing.", 0), 0u)
          << e.what();
    }
  }
}

TEST(Options, FlagsAreAnUpperCasedYOnly) {
  struct Case {
    Value value;
    bool expected;
  } cases[] = {{Value::text("y"), true},    {Value::text("Y"), true},
               {Value::text(" Y"), false},  {Value::text("Yes"), false},
               {Value::text("1"), false},   {Value::null(), false}};
  // Rows 1104 to 1107 set the four flags. Only exactly "y" or "Y" counts; " Y", "Yes", "1" and
  // null are false.
  for (const auto& c : cases) {
    auto s = visit({{1104, c.value}, {1105, c.value}, {1106, c.value}, {1107, c.value}});
    EXPECT_EQ(s.itemMessageOption, c.expected);
    EXPECT_EQ(s.altDescOption, c.expected);
    EXPECT_EQ(s.vendorDescOption, c.expected);
    EXPECT_EQ(s.vendorItemNumberOption, c.expected);
  }
}

TEST(Options, CategorySlots) {
  struct Case {
    const char* value;
    bool enabled;
    const char* label;
  } cases[] = {{"NFrozen", false, "Frozen"}, {"N", false, ""},        {"n", false, ""},
               {"", true, ""},               {"   ", true, ""},       {"YProduce", true, "Produce"},
               {"Produce", true, "roduce"},  {" NDairy ", false, "Dairy"}};
  for (const auto& c : cases) {
    // Rows 1114 and 1125 fill slots 0 and 11. The text is trimmed, a leading "N" or "n" disables
    // the slot, and the first character is always dropped from the label, so "Produce" becomes
    // "roduce". A slot without a row, and one whose row is null, stays enabled.
    auto s = visit({{1114, Value::text(c.value)}, {1125, Value::text(c.value)}});
    for (int slot : {0, 11}) {
      EXPECT_EQ(s.categorySlots[slot].enabled, c.enabled) << c.value;
      EXPECT_EQ(s.categorySlots[slot].label, c.label) << c.value;
    }
    EXPECT_TRUE(s.categorySlots[1].enabled);
  }
  EXPECT_TRUE(visit({{1115, Value::null()}}).categorySlots[1].enabled);
}

TEST(Options, NumbersAndTexts) {
  // Text that is not a number gives 0, and " 2.5 " gives 2. The phone and password rows are
  // trimmed. IDs 1099 and 1129 lie outside the handled range and change nothing.
  EXPECT_EQ(visit({{1113, Value::text("12abc")}}).itemScopeOption, 0);
  EXPECT_EQ(visit({{1113, Value::text("3")}}).itemScopeOption, 3);
  EXPECT_EQ(visit({{1113, Value::text(" 2.5 ")}}).itemScopeOption, 2);
  EXPECT_EQ(visit({{1128, Value::text("417")}}).customerUpdateCounter, 417);
  EXPECT_EQ(visit({{1128, Value::null()}}).customerUpdateCounter, 0);
  EXPECT_EQ(visit({{1126, Value::text("  555-0100 ")}}).phoneOverride, "555-0100");
  EXPECT_EQ(visit({{1126, Value::text("   ")}}).phoneOverride, "");
  EXPECT_EQ(visit({{1127, Value::text(" pw ")}}).distributorPassword, "pw");
  EXPECT_EQ(visit({{1099, Value::text("x")}, {1129, Value::text("y")}}).orderHost, "");
}

TEST(Options, NullLoginRowsAndOverflowRaise) {
  // A null login row (1100 to 1102) raises kInvalidUseOfNull, while a null counter row gives 0.
  for (int id : {1100, 1101, 1102}) {
    try {
      visit({{id, Value::null()}});
      ADD_FAILURE() << id;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kInvalidUseOfNull);
    }
  }
  for (int id : {1113, 1128}) {
    try {
      // 2147483648 is one past the largest 32-bit value and raises kOverflow for both numeric
      // rows; 2147483647 itself is accepted.
      visit({{id, Value::text("2147483648")}});
      ADD_FAILURE() << id;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kOverflow);
    }
  }
  EXPECT_EQ(visit({{1128, Value::text("2147483647")}}).customerUpdateCounter, 2147483647);
}

}  // namespace
}  // namespace core
