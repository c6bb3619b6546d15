// The web update builder on its real dialog: a run fills mervod_webU.mdb
// with exactly the content the rules demand (read back by mdbtools,
// mdb-reader and our engine), keeps the file's Jet version, and a failed
// run keeps the previous file byte for byte.
#include "webupdate/web_builder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/options.h"
#include "demo_data.h"
#include "demo_schema.h"
#include "jet/check.h"
#include "jet/dao.h"
#include "support/scripted_ui.h"
#include "web_builder_fixture.h"
#include "webupdate/schema_upkeep.h"
#include "webupdate/web_builder_dialog.h"

namespace webupdate {
namespace {

namespace fs = std::filesystem;
using jet::Value;
using jet::dao::DBEngine;
using readback::CsvRow;
using testsupport::ScriptedPrompter;
using webtest::WebInstallation;

// This is the closing message of a successful run. Most tests compare it whole; the duplicate test
// checks it only as a prefix.
const char* const kDone = "Process Complete. Web Update File is ready for upload";
// This suffix is appended to every failure message, after a blank line made of two CRLF pairs.
const char* const kKept = "\r\n\r\nThe previous Web Update File was kept unchanged.";

// Column order of the built Inventory as the readers return it. Index 0 is item_number and index 9
// is breakable; later tests index rows by these positions.
const CsvRow kInventoryHeader = {"item_number", "upc_number", "sales_category", "description",
                                 "pack", "item_size", "price1", "retail1", "price_class",
                                 "breakable", "primary_vendor", "v_description",
                                 "Vendor_ItemNumberAlpha", "Item_Message", "AltDesc",
                                 "inventory_onhand"};

// The content of the fixture's build with the dialog as it opens: web items
// only, every category but 3 (its slot says N), broken units allowed.
void expectDefaultContent(const std::string& file) {
  // Item 102 is absent because it is not a web item, 104 because slot 2 is off, and 105/106
  // because they are inactive or headings; 999 is removed. Item 101's "m v" releases the vendor
  // name and message but not VN-1 or its alt text. inventory_onhand reads 0 although 40 is stored.
  // Item 107's null description and nameless vendor each come out as one space.
  webtest::expectTable(
      file, "Inventory",
      {kInventoryHeader,
       {"101", "71234500101", "1", "Apples", "12", "1 LB", "1.25", "1.75", "2", "1", "500",
        "Orchard Co.", "", "Order early", "", "0"},
       {"103", "71234500103", "2", "Carrots", "12", "1 LB", "1.25", "1.75", "2", "0", "", "", "",
        "", "", "0"},
       {"107", "71234500107", "12", " ", "12", "1 LB", "1.25", "1.75", "2", "1", "501", " ", "",
        "", "", "0"}});
  // Customers 2 and 3 are dropped for their empty or null password; the null c_coname of 4 reads
  // back as "".
  webtest::expectTable(
      file, "Customer",
      {{"c_number", "c_name", "c_coname", "c_address", "c_city", "c_state", "c_zip", "web_password"},
       {"1", "Albany Market", "Owner 1", "1 Main St", "Albany", "NY", "12205", "pw1"},
       {"4", "Troy Deli", "", "4 River Rd", "Troy", "NY", "12180", "pw4"}});
  // The ten-character phone comes out hyphenated and the null address line as "". AllowBroken is 1
  // because the broken-units box starts ticked; ShowPrice and ShowHistory are 0 and D_Option is
  // empty.
  webtest::expectTable(file, "Distributor",
                       {{"d_name", "d_addr1", "d_addr2", "d_city", "d_state", "d_zip", "d_phone",
                         "d_fax", "AllowBroken", "ShowPrice", "ShowHistory", "D_Option"},
                        {"Hudson Wholesale", "1200 Industrial Pkwy", "", "Albany", "NY", "12205",
                         "518-555-0142", "518-555-0143", "1", "0", "0", ""}});
  webtest::expectTable(file, "Sales_Categories",
                       {{"sales_category", "category_desc"},
                        {"0", "Miscellaneous"},
                        {"1", "Produce"},
                        {"2", "Fresh Vegetables"},
                        {"3", "Dairy"}});
  webtest::expectTable(file, "Price_Classes",
                       {{"price_class", "class_desc"}, {"1", "Wholesale"}, {"2", "Retail"}});
  // Both distributor orders are copied, listed by customer number.
  webtest::expectTable(file, "Cust_Order",
                       {{"C_Number", "Item_Number", "Qty", "Delivery_Code"},
                        {"1", "103", "1", "C"},
                        {"4", "101", "2.5", "B"}});
  // The row `writeWebFile` put in Options_Other survives the build.
  webtest::expectTable(file, "Options_Other",
                       {{"ID_Number", "Description", "Option_Value"}, {"1", "kept", "as it was"}});
  // `checkDatabase` returns a list of problems found in the file; an empty list means none.
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
}

// Every table's rows as our engine reads them.
std::map<std::string, std::vector<CsvRow>> contentOf(const std::string& file) {
  // Collects all seven tables into a map, so two runs' results can be compared with a single `==`.
  std::map<std::string, std::vector<CsvRow>> content;
  for (const char* t : {"Inventory", "Customer", "Distributor", "Sales_Categories",
                        "Price_Classes", "Cust_Order", "Options_Other"}) {
    content[t] = readback::engineExport(file, t);
  }
  return content;
}

jet::Format formatOf(const std::string& file) {
  // Reports the Jet format of the file as the engine sees it when it opens it.
  return DBEngine::OpenDatabase(file, true)->engine().format();
}

// Each test runs once per Jet format. The constructor writes both databases before the test body
// starts.
class WebBuild : public ::testing::TestWithParam<jet::Format> {
 protected:
  WebBuild() {
    install.writeDistributor();
    install.writeWebFile();
  }

  // The dialog as the menu opens it.
  std::unique_ptr<webUpdate> openDialog() {
    // The dialog is loaded first, then the scope is set from `itemScopeOption`, then it is shown,
    // as the menu would do.
    auto dialog = std::make_unique<webUpdate>(install.settings, prompter);
    dialog->Form_Load();
    dialog->setAllItems(install.settings.itemScopeOption != 0);
    dialog->show();
    return dialog;
  }

  // Presses "Create Web Update File", answers Yes and returns the closing
  // message.
  testsupport::ShownMessage run(webUpdate& dialog) {
    // The single scripted Yes is consumed by the "OK to Proceed ?" confirmation. Clearing `shown`
    // afterwards makes the next run's `front()` its own confirmation.
    prompter.answers = {ui::Answer::Yes};
    button(dialog, "Command1")->click();
    // At least two messages are expected: the confirmation plus the closing message that is
    // returned.
    EXPECT_GE(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown.front().text, "OK to Proceed ?");
    EXPECT_EQ(prompter.shown.front().title, "Web Update File");
    EXPECT_EQ(prompter.shown.front().buttons, ui::Buttons::YesNo);
    testsupport::ShownMessage last = prompter.shown.back();
    prompter.shown.clear();
    return last;
  }

  static QPushButton* button(webUpdate& d, const char* name) {
    return d.findChild<QPushButton*>(QLatin1String(name));
  }
  static QCheckBox* box(webUpdate& d, int i) {
    // Box `Check1_i` is the box for category i+1; the tests tick category k through box k-1.
    return d.findChild<QCheckBox*>(QStringLiteral("Check1_%1").arg(i));
  }
  static void expectIdle(webUpdate& d) {
    // After a run, success or failure, both buttons and both option groups must be enabled again.
    for (const char* name : {"Command1", "Command2"}) EXPECT_TRUE(button(d, name)->isEnabled()) << name;
    for (const char* name : {"scopeGroup", "brokenUnitGroup"}) {
      EXPECT_TRUE(d.findChild<QGroupBox*>(QLatin1String(name))->isEnabled()) << name;
    }
  }

  // `install` is declared before `prompter` and is built before the constructor body runs, so the
  // databases can be written there.
  WebInstallation install{GetParam()};
  ScriptedPrompter prompter;
};

TEST_P(WebBuild, ARunFillsTheFileWithTheRulesContentAndKeepsItsVersion) {
  auto dialog = openDialog();
  const testsupport::ShownMessage done = run(*dialog);
  EXPECT_EQ(done.text.toStdString(), kDone);
  EXPECT_EQ(done.title, "Web Update");
  EXPECT_EQ(done.buttons, ui::Buttons::Ok);
  expectIdle(*dialog);
  // On success, both progress labels end hidden.
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("Label1"))->isHidden());
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("Label2"))->isHidden());
  expectDefaultContent(install.webFile());
  // The build must keep the Jet format the provided file already had.
  EXPECT_EQ(formatOf(install.webFile()), GetParam());
  EXPECT_EQ(webtest::leftovers(install), std::vector<std::string>{});
}

TEST_P(WebBuild, ASecondRunGivesTheSameContentAndAnOldCompactionFileIsReplaced) {
  // A stale web1.mdb, as a run that failed while compacting would leave; the first run must
  // replace it and leave no leftovers.
  std::ofstream(install.server("web1.mdb")) << "left by a run that failed while compacting";
  auto dialog = openDialog();
  EXPECT_EQ(run(*dialog).text.toStdString(), kDone);
  EXPECT_EQ(webtest::leftovers(install), std::vector<std::string>{});
  const auto first = contentOf(install.webFile());
  EXPECT_EQ(run(*dialog).text.toStdString(), kDone);
  // A second run on the same dialog must reproduce the first run's content exactly.
  EXPECT_EQ(contentOf(install.webFile()), first);
  expectDefaultContent(install.webFile());
}

TEST_P(WebBuild, AnsweringNoChangesNothing) {
  // The bytes are taken before the dialog opens, so any write by the dialog itself would also
  // show.
  const std::string before = webtest::bytesOf(install.webFile());
  auto dialog = openDialog();
  prompter.answers = {ui::Answer::No};
  button(*dialog, "Command1")->click();
  // Only the confirmation may appear: answering No must start nothing.
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(webtest::bytesOf(install.webFile()), before);
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("Label1"))->isHidden());
}

TEST_P(WebBuild, ScopeAndCategoryChoicesSelectTheItems) {
  struct Case {
    bool allItems;
    std::vector<int> ticked;  // categories
    std::vector<std::string> items;
  };
  // Scope false means web items only, so 102 appears only with all items. 104 needs category 3
  // ticked. 105 and 106 never appear. With nothing ticked, Inventory is empty.
  const Case cases[] = {
      {false, {1, 2, 12}, {"101", "103", "107"}},
      {true, {1, 2, 12}, {"101", "102", "103", "107"}},
      {true, {1, 2, 3, 12}, {"101", "102", "103", "104", "107"}},
      {false, {3, 12}, {"104", "107"}},
      {true, {12}, {"107"}},
      {true, {}, {}},
  };
  auto dialog = openDialog();
  // The cases share one dialog; every run rebuilds the file, so an earlier case's selection must
  // not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "all items " << c.allItems << ", " << c.ticked.size() << " ticked");
    dialog->setAllItems(c.allItems);
    for (int k = 1; k <= 12; ++k) {
      box(*dialog, k - 1)->setChecked(std::find(c.ticked.begin(), c.ticked.end(), k) != c.ticked.end());
    }
    EXPECT_EQ(run(*dialog).text.toStdString(), kDone);
    std::vector<std::string> items;
    // `rows[0]` is the header, so collecting starts at row 1.
    const auto rows = readback::mdbExport(install.webFile(), "Inventory");
    for (size_t r = 1; r < rows.size(); ++r) items.push_back(rows[r][0]);
    EXPECT_EQ(items, c.items);
  }
}

TEST_P(WebBuild, BrokenUnitsOffClearsBreakableAndAllowBroken) {
  auto dialog = openDialog();
  // Check2 is the broken-units box. Unticking it must zero breakable (column 9) for every item and
  // AllowBroken (column 8 of Distributor).
  dialog->findChild<QCheckBox*>(QStringLiteral("Check2"))->setChecked(false);
  EXPECT_EQ(run(*dialog).text.toStdString(), kDone);
  const auto items = readback::mdbExport(install.webFile(), "Inventory");
  for (size_t r = 1; r < items.size(); ++r) EXPECT_EQ(items[r][9], "0") << items[r][0];
  EXPECT_EQ(readback::mdbExport(install.webFile(), "Distributor")[1][8], "0");
}

// Failure path: the message names the fault, the controls come back, the
// labels keep the failing step, and the previous file is untouched.
TEST_P(WebBuild, AFailedRunKeepsThePreviousFileByteForByte) {
  struct Case {
    const char* name;
    std::function<void(WebInstallation&)> spoil;
    QString title;
    std::vector<std::string> textHas;
    QString step;
  };
  // Each case spoils a fresh installation. `title` is the error number shown, `textHas` lists
  // fragments the message must contain, and `step` is the caption Label1 keeps.
  const Case cases[] = {
      {"web file lacks AltDesc",
       [](WebInstallation& in) {
         // The web file is rebuilt with Inventory cut off before AltDesc, and Cust_Order is
         // created through SQL, so the only fault is the missing column.
         fs::remove(in.webFile());
         auto db = DBEngine::CreateDatabase(in.webFile(), in.format());
         for (const demo::TableLayout& t : demo::webUpdateTables()) {
           db->AppendTableDef(demo::tableDef(t.name == "Inventory" ? demo::columnsBefore(t, "AltDesc") : t));
         }
         db->Execute("CREATE TABLE Cust_Order (C_Number LONG, Item_Number LONG, Qty DOUBLE, Delivery_Code TEXT(1))");
         db->Close();
       },
       QString::number(jet::err::kItemNotFound), {"Inventory has no column AltDesc"}, "Loading items ..."},
      {"empty distributor table",
       [](WebInstallation& in) { in.onDistributor("DELETE FROM Distributor"); },
       "3021", {"distributor table", "empty"}, "Loading Other Options ..."},
      {"item in category 13",
       [](WebInstallation& in) {
         // Category 13 lies beyond the twelve slots the dialog offers.
         in.onDistributor(
             "INSERT INTO Inventory (item_number, sales_category, Description, shortorderform, "
             "i_inactive, headingFlag) VALUES (108, 13, 'Eggs', true, false, false)");
       },
       "340", {"Item 108", "sales category 13"}, "Loading items ..."},
      {"item without a category",
       [](WebInstallation& in) {
         // Leaving sales_category out gives the item no category.
         in.onDistributor(
             "INSERT INTO Inventory (item_number, Description, shortorderform, i_inactive, "
             "headingFlag) VALUES (109, 'Figs', true, false, false)");
       },
       "94", {"Item 109", "no sales category"}, "Loading items ..."},
      {"category row 13",
       [](WebInstallation& in) { in.onDistributor("INSERT INTO Sales_Categories VALUES (13, 'Extra')"); },
       "9", {"Sales category 13"}, "Load category"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new installation per case keeps one case's spoiling out of the next; the shared prompter
    // is cleared by `run`.
    WebInstallation in(GetParam());
    in.writeDistributor();
    in.writeWebFile();
    c.spoil(in);
    // The bytes are taken after spoiling, so the comparison covers only what the failed build did.
    const std::string before = webtest::bytesOf(in.webFile());
    webUpdate dialog(in.settings, prompter);
    dialog.Form_Load();
    dialog.show();
    const testsupport::ShownMessage failed = run(dialog);
    EXPECT_EQ(failed.title, c.title);
    EXPECT_EQ(failed.buttons, ui::Buttons::Ok);
    const std::string text = failed.text.toStdString();
    for (const std::string& part : c.textHas) EXPECT_NE(text.find(part), std::string::npos) << text;
    EXPECT_TRUE(failed.text.endsWith(QLatin1String(kKept))) << text;
    expectIdle(dialog);
    // Label1 stays visible and keeps the caption of the step that failed.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text(), c.step);
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->isHidden());
    EXPECT_EQ(webtest::bytesOf(in.webFile()), before);
    EXPECT_EQ(webtest::leftovers(in), std::vector<std::string>{});
  }
}

TEST_P(WebBuild, ADuplicateRefusedByTheFileIsCountedInTheClosingMessage) {
  // A unique index on c_number is added and then the table is emptied. The distributor gets a
  // second customer 1, so of the three customers with passwords (1, 1 and 4), one is refused.
  install.onWebFile("CREATE UNIQUE INDEX c_number ON Customer (c_number)");
  install.onWebFile("DELETE FROM Customer");
  install.onDistributor(
      "INSERT INTO Customer (c_number, c_name, c_password) VALUES (1, 'Albany Market 2', 'pw9')");
  auto dialog = openDialog();
  const std::string text = run(*dialog).text.toStdString();
  // An `rfind` at position 0 returning 0 means the message starts with the done text followed by
  // the count line.
  EXPECT_EQ(text.rfind(std::string(kDone) + "\r\n\r\n1 of 3 rows were not copied into Customer: ", 0), 0u)
      << text;
  // Three rows: the header plus the two customers that were copied.
  EXPECT_EQ(readback::mdbExport(install.webFile(), "Customer").size(), 3u);
  EXPECT_EQ(jet::checkDatabase(install.webFile()), std::vector<std::string>{});
}

// The section letters against the four options, as stored (an option on
// with a letter and no value gives one space; otherwise empty text).
TEST_P(WebBuild, SectionLettersReleaseColumnsOnlyWithTheirOption) {
  struct Released {
    std::string vendor, itemNumber, message, alt;
    bool operator==(const Released&) const = default;
  };
  struct Case {
    bool message, alt, vendor, itemNumber;
    std::map<int, Released> expected;
  };
  // Item 102's "VIMA" has a null message and an empty alt, so with their options on each comes out
  // as one space. Its vendor stays empty. Item 107's vendor without a name gives one space. In the
  // third case, the alt and item-number columns stay empty even where the letters are present.
  const Case cases[] = {
      {true, true, true, true,
       {{101, {"Orchard Co.", "", "Order early", ""}},
        {102, {"", "VN-2", " ", " "}},
        {104, {"", "", "", "Alt dates"}},
        {107, {" ", "", "", ""}}}},
      {false, false, false, false,
       {{101, {"", "", "", ""}}, {102, {"", "", "", ""}}, {104, {"", "", "", ""}}, {107, {"", "", "", ""}}}},
      {true, false, true, false,
       {{101, {"Orchard Co.", "", "Order early", ""}},
        {102, {"", "", " ", ""}},
        {104, {"", "", "", ""}},
        {107, {" ", "", "", ""}}}},
  };
  for (const Case& c : cases) {
    // The options are set before each dialog is opened, and every case builds anew from these
    // settings.
    install.settings.itemMessageOption = c.message;
    install.settings.altDescOption = c.alt;
    install.settings.vendorDescOption = c.vendor;
    install.settings.vendorItemNumberOption = c.itemNumber;
    auto dialog = openDialog();
    // All items and every category are selected, so 102 and 104 are included along with the web
    // items.
    dialog->setAllItems(true);
    for (int i = 0; i < 12; ++i) box(*dialog, i)->setChecked(true);
    ASSERT_EQ(run(*dialog).text.toStdString(), kDone);
    std::map<int, Released> actual;
    auto db = DBEngine::OpenDatabase(install.webFile(), true);
    for (auto rs = db->OpenRecordset("Select * from Inventory where item_number <> 103"); !rs->Eof(); rs->MoveNext()) {
      const auto text = [&rs](const char* column) {
        const Value& v = rs->Fields(column);
        // Each released column must be stored as text, never null. A null shows as "<null>" so the
        // mismatch is visible in the comparison.
        EXPECT_TRUE(v.isText()) << column << " must be text, not null";
        return v.isText() ? v.asText() : std::string("<null>");
      };
      actual[rs->Fields("item_number").asLong()] =
          Released{text("v_description"), text("Vendor_ItemNumberAlpha"), text("Item_Message"), text("AltDesc")};
    }
    for (const auto& [item, want] : c.expected) {
      EXPECT_EQ(actual[item], want) << "item " << item << ": '" << actual[item].vendor << "' '"
                                    << actual[item].itemNumber << "' '" << actual[item].message
                                    << "' '" << actual[item].alt << "'";
    }
  }
}

// The suite is instantiated for Jet3 and Jet4; the name generator gives each instance a readable
// suffix.
INSTANTIATE_TEST_SUITE_P(Formats, WebBuild, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) {
                           return std::string(info.param == jet::Format::Jet3 ? "Jet3" : "Jet4");
                         });

// The steps a build goes through, with the rows each copy read.
class RecordedProgress : public BuildProgress {
 public:
  // Each pair holds a caption and its last row count; -1 means no `rowsRead` came during that
  // step.
  std::vector<std::pair<std::string, int64_t>> steps;  // caption, last count (-1: none)
  std::string counterShownIn;
  void step(const std::string& caption) override { steps.emplace_back(caption, -1); }
  // `steps.back()` requires that a step was announced before the counter is shown.
  void showCounter() override { counterShownIn = steps.back().first; }
  void rowsRead(int64_t count) override {
    // Counts within a step must run 1, 2, 3, … with no gaps, so `rowsRead` is expected once per
    // row read.
    EXPECT_EQ(count, steps.back().second < 0 ? 1 : steps.back().second + 1) << steps.back().first;
    steps.back().second = count;
  }
};

TEST(WebBuildSteps, CustomerOrdersAreCopiedOnlyFromATableNamedExactlyCust_Order) {
  struct Case {
    const char* name;
    const char* replacement;  // distributor table instead of Cust_Order, or null to keep it
    size_t orders;
  };
  // The cases keep the table, drop it entirely (empty replacement), or replace it with one named
  // in lower case.
  const Case cases[] = {{"Cust_Order", nullptr, 2}, {"none", "", 0}, {"cust_order", "cust_order", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebInstallation in(jet::Format::Jet4);
    in.writeDistributor();
    in.writeWebFile();
    // A row already in the web file's Cust_Order; in every case the table must end with only the
    // copied orders, so this row never survives.
    in.onWebFile("INSERT INTO Cust_Order VALUES (9, 9, 9, 'X')");
    if (c.replacement) {
      auto db = DBEngine::OpenDatabase(in.settings.databasePath);
      db->engine().dropTable("Cust_Order");
      // An empty replacement drops the table without creating another.
      if (*c.replacement) db->Execute(std::string("CREATE TABLE ") + c.replacement + " (c_number LONG, item_number LONG, qty DOUBLE, delivery_code TEXT(1))");
      if (*c.replacement) db->Execute(std::string("INSERT INTO ") + c.replacement + " VALUES (1, 101, 1, 'C')");
      db->Close();
    }
    // `tableCheckHost` must report true only while a table named exactly Cust_Order exists.
    EXPECT_EQ(tableCheckHost(in.settings.databasePath), c.replacement == nullptr);
    RecordedProgress progress;
    WebChoices choices;
    // Every category is ticked with the default scope, so items 101, 103, 104 and 107 are read:
    // four rows, two customers, four categories and two classes.
    choices.categories.fill(true);
    // `createUpdateDatabaseFile` returns an empty string when the build succeeds.
    EXPECT_EQ(createUpdateDatabaseFile(WebBuildFiles::in(in.settings.serverPath),
                                       ContentOptions::from(in.settings), choices, progress),
              "");
    std::vector<std::pair<std::string, int64_t>> expected = {
        {"Delete Previous Entries ...", -1}, {"Loading items ...", 4}, {"Loading customers ...", 2},
        {"Loading Other Options ...", -1},   {"Load category", 4},     {"Load classes", 2}};
    // The customer-order step appears only when orders are copied, between the class step and
    // compaction.
    if (c.orders > 0) expected.emplace_back("Load Customer Orders", 2);
    expected.emplace_back("Compacting database ...", -1);
    EXPECT_EQ(progress.steps, expected);
    // The counter is shown during the item step and in no later step.
    EXPECT_EQ(progress.counterShownIn, "Loading items ...");
    // The exported rows include the header, hence `orders + 1`.
    EXPECT_EQ(readback::mdbReaderExport(in.webFile(), "Cust_Order").size(), c.orders + 1);
  }
}

// The demo installation's own files build, and every reader agrees on the
// result.
TEST(WebBuildDemo, TheDemoDistributorDatabaseBuildsAndReadsBackAlike) {
  for (const jet::Format format : {jet::Format::Jet3, jet::Format::Jet4}) {
    WebInstallation in(format);
    {
      auto db = DBEngine::CreateDatabase(in.settings.databasePath, format);
      for (const demo::TableLayout& t : demo::distributorTables()) db->AppendTableDef(demo::tableDef(t));
      demo::fillDistributor(*db, {"orders.test", "D0042"});
      db->Close();
    }
    // The web file lacks Options_Other and Cust_Order; the two table checks below add them before
    // the build.
    in.writeWebFile(false);
    // The demo's distributor database holds no password row, so the
    // password is formed from bramlo.ini's prefix, as the demo sets it.
    in.settings.passwordPrefix = "#";
    // The options are loaded after the prefix is set.
    core::loadOptions(in.settings);
    ScriptedPrompter prompter;
    tableCheckOption(in.webFile(), prompter);
    tableCheckCustOrder(in.webFile(), prompter);
    // The table checks may show messages; clearing them lets the count below cover only the run.
    prompter.shown.clear();
    webUpdate dialog(in.settings, prompter);
    dialog.Form_Load();
    dialog.setAllItems(in.settings.itemScopeOption != 0);
    prompter.answers = {ui::Answer::Yes};
    dialog.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    // Exactly two messages: the confirmation and the closing message.
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown.back().text.toStdString(), kDone);
    for (const char* t : {"Inventory", "Customer", "Distributor", "Sales_Categories", "Price_Classes"}) {
      readback::expectReadersAgree(in.webFile(), t);
    }
    // The count includes the header row, so more than 50 rows means the demo's items were copied.
    EXPECT_GT(readback::engineExport(in.webFile(), "Inventory").size(), 50u);
    EXPECT_EQ(jet::checkDatabase(in.webFile()), std::vector<std::string>{});
    EXPECT_EQ(formatOf(in.webFile()), format);
  }
}

}  // namespace
}  // namespace webupdate
