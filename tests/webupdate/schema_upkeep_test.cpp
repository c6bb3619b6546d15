// Schema upkeep on a provided web update file: the two tables it may lack
// are created with their exact layout, other files are left alone, and a
// table of the same name in another letter case is reported, not doubled.
#include "webupdate/schema_upkeep.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "jet/dao.h"
#include "support/scripted_ui.h"
#include "web_builder_fixture.h"

namespace webupdate {
namespace {

using jet::dao::DBEngine;
using testsupport::ScriptedPrompter;
using webtest::WebInstallation;

// Message texts and titles, in order.
std::vector<std::pair<std::string, std::string>> shown(const ScriptedPrompter& prompter) {
  // Pairs of text and title, so a whole message sequence compares in one EXPECT_EQ.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& m : prompter.shown) out.emplace_back(m.text.toStdString(), m.title.toStdString());
  return out;
}

void checkBoth(const WebInstallation& install, ScriptedPrompter& prompter) {
  // Options first, then the customer order table; the expected message lists below follow this
  // order.
  tableCheckOption(install.webFile(), prompter);
  tableCheckCustOrder(install.webFile(), prompter);
}

// Every test runs once on a Jet3 file and once on a Jet4 file.
class SchemaUpkeep : public ::testing::TestWithParam<jet::Format> {
 protected:
  // Built from the test parameter while the fixture is constructed.
  WebInstallation install{GetParam()};
  ScriptedPrompter prompter;
};

TEST_P(SchemaUpkeep, AFileWithBothTablesIsLeftByteForByte) {
  install.writeWebFile(true);
  const std::string before = webtest::bytesOf(install.webFile());
  checkBoth(install, prompter);
  // A second run shows that repeating the check changes nothing either.
  checkBoth(install, prompter);
  EXPECT_TRUE(prompter.shown.empty());
  // A byte comparison catches any write, even one that leaves the tables looking the same.
  EXPECT_EQ(webtest::bytesOf(install.webFile()), before);
}

TEST_P(SchemaUpkeep, MissingTablesAreCreatedWithTheirLayoutOnce) {
  install.writeWebFile(false);
  checkBoth(install, prompter);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"New Options Table Was Created", "Database Update"},
      {"New Customer Order Table Was Created", "Database Update"}};
  EXPECT_EQ(shown(prompter), expected);
  // Ok boxes return without taking from the prompter's answers queue.
  for (const auto& m : prompter.shown) EXPECT_EQ(m.buttons, ui::Buttons::Ok);

  {
    auto db = DBEngine::OpenDatabase(install.webFile(), true);
    struct Column {
      std::string name;
      int type;
      int size;
      std::string defaultValue;
      bool zeroLength;
    };
    // Returns the definition so the caller can check its indexes. The loop stops at the shorter
    // list, so a count mismatch is reported without reading past either one.
    const auto expectColumns = [&db](const char* table, const std::vector<Column>& columns) {
      const jet::dao::TableDef def = db->TableDefs(table);
      EXPECT_EQ(def.Name, table);
      EXPECT_EQ(def.Fields.size(), columns.size()) << table;
      for (size_t i = 0; i < columns.size() && i < def.Fields.size(); ++i) {
        const jet::dao::Field& f = def.Fields[i];
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(f.Name, columns[i].name);
        EXPECT_EQ(f.Type, columns[i].type);
        // Size is compared only for text columns; the sizes listed for the number columns are not
        // checked.
        if (columns[i].type == jet::dao::dbText) {
          EXPECT_EQ(f.Size, columns[i].size);
        }
        EXPECT_EQ(f.DefaultValue, columns[i].defaultValue);
        EXPECT_EQ(f.AllowZeroLength, columns[i].zeroLength);
      }
      return def;
    };
    using namespace jet::dao;
    const TableDef options = expectColumns(
        "Options_Other", {{"ID_Number", dbLong, 4, "0", false},
                          {"Description", dbText, 30, "", true},
                          {"Option_Value", dbText, 100, "", true}});
    // ASSERT, so Indexes[0] is never read when the list is empty.
    ASSERT_EQ(options.Indexes.size(), 1u);
    EXPECT_EQ(options.Indexes[0].Name, "ID_Number");
    EXPECT_TRUE(options.Indexes[0].Unique);
    EXPECT_FALSE(options.Indexes[0].Primary);
    EXPECT_EQ(options.Indexes[0].Fields, std::vector<std::string>{"ID_Number"});
    const TableDef orders = expectColumns("Cust_Order", {{"C_Number", dbLong, 4, "0", false},
                                                         {"Item_Number", dbLong, 4, "0", false},
                                                         {"Qty", dbDouble, 8, "0", false},
                                                         {"Delivery_Code", dbText, 1, "", true}});
    EXPECT_TRUE(orders.Indexes.empty());
  }
  // Both other readers must list the two new tables too, not only the DAO layer.
  for (const auto& names : {readback::mdbToolsTables(install.webFile()),
                            readback::mdbReaderTables(install.webFile())}) {
    for (const char* t : {"Options_Other", "Cust_Order"}) {
      EXPECT_NE(std::find(names.begin(), names.end(), t), names.end()) << t;
    }
  }
  webtest::expectTable(install.webFile(), "Options_Other", {{"ID_Number", "Description", "Option_Value"}});
  webtest::expectTable(install.webFile(), "Cust_Order",
                       {{"C_Number", "Item_Number", "Qty", "Delivery_Code"}});

  {  // The unique index holds: a second row with the same number is refused.
    auto db = DBEngine::OpenDatabase(install.webFile());
    db->Execute("INSERT INTO Options_Other VALUES (7, 'a', 'b')");
    try {
      // Only this insert passes dbFailOnError, so the refusal comes back as a jet::Error that can
      // be checked for kDuplicateKey.
      db->Execute("INSERT INTO Options_Other VALUES (7, 'c', 'd')", {}, jet::dao::dbFailOnError);
      ADD_FAILURE() << "a duplicate ID_Number was stored";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kDuplicateKey);
    }
    // The rows are removed and the database closed before the bytes are read at 708.
    db->Execute("DELETE FROM Options_Other");
    db->Close();
  }

  // Cleared so that only messages from the repeated check are counted.
  prompter.shown.clear();
  const std::string before = webtest::bytesOf(install.webFile());
  checkBoth(install, prompter);
  EXPECT_TRUE(prompter.shown.empty());
  EXPECT_EQ(webtest::bytesOf(install.webFile()), before);
}

TEST_P(SchemaUpkeep, ATableInAnotherLetterCaseIsReportedAndTheOtherStillCreated) {
  install.writeWebFile(false);
  // A lower-case options_other already exists, so creating Options_Other fails with 3010 instead
  // of adding a second table.
  install.onWebFile("CREATE TABLE options_other (id_number LONG, option_value TEXT(50))");
  checkBoth(install, prompter);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Error Creating Table", "Error: 3010"},
      {"New Customer Order Table Was Created", "Database Update"}};
  EXPECT_EQ(shown(prompter), expected);
  auto db = DBEngine::OpenDatabase(install.webFile(), true);
  EXPECT_EQ(db->TableDefs("options_other").Name, "options_other");
  // The existing table keeps its own two columns; upkeep neither alters nor replaces it.
  EXPECT_EQ(db->TableDefs("options_other").Fields.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Formats, SchemaUpkeep, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) {
                           // Names the instances ".../Jet3" and ".../Jet4" instead of "/0" and
                           // "/1".
                           return std::string(info.param == jet::Format::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace
}  // namespace webupdate
