/*
 * Tests the customer update builder, which reads a distributor database, mervod.mdb, and fills
 * custUpdate.mdb. The fixture is parameterised on the Jet format, so every case runs against both
 * Jet3 and Jet4 files. Each case gets a server folder filled with one fixed set of items, aliases,
 * options, categories and price classes, and settings with slot 1 disabled, slot 2 relabelled and
 * a distributor password. A case either clicks the dialog's build button through build(), which
 * expects a confirmation and then a final message, or calls createUpdateDatabaseFile directly with
 * BuildChoices and a RecordingProgress. Results are checked by reading the target tables back, by
 * an integrity check, and by checking that no working files are left.
 */
#include "customer/cust_update.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/field_format.h"
#include "customer_files.h"
#include "file_bytes.h"
#include "jet/check.h"
#include "jet/format.h"
#include "readback.h"
#include "support/scripted_ui.h"

namespace customer {
namespace {

namespace fs = std::filesystem;
using customertest::bytesOf;
using customertest::Alias;
using customertest::Item;
using jet::Value;
using readback::CsvRow;

// num makes the Double values the UPC columns hold; cat narrows to 16 bits for the SHORT
// sales_category column; kNull stands for an absent UPC or category.
Value num(double v) { return Value::dbl(v); }
Value cat(int c) { return Value::integer(static_cast<int16_t>(c)); }
const Value kNull = Value::null();

// Steps and the last count shown in each.
class RecordingProgress : public BuildProgress {
 public:
  // One entry per step() call: the caption and the last value passed to count(), because each
  // count() call overwrites the newest entry's number rather than adding one.
  std::vector<std::pair<std::string, int64_t>> steps;
  void step(const std::string& caption) override { steps.emplace_back(caption, 0); }
  void count(int64_t rows) override { steps.back().second = rows; }
};

// The distributor database of every case: items in query order (category,
// description, number) with the UPC claims they make.
class CustUpdateTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  // folder is built with the format of the current parameter before fill() runs, so both databases
  // exist in that format when the settings below are set.
  CustUpdateTest() : folder(GetParam()) {
    fill(folder);
    // Slot 1 is the box for category 2, so Milk (105) is left out of every dialog build and box 1
    // opens unchecked.
    settings.categorySlots[1].enabled = false;
    // The label overrides the database name "Frozen" for category 3: it appears both in the box
    // caption "03 : Cold Stuff" and in the copied Sales_Categories row.
    settings.categorySlots[2].label = "Cold Stuff";
    // This password comes out in the D_PW column of the target's Distributor row.
    settings.distributorPassword = "D0042pw";
  }

  // fill is static so that the loop-based cases can prepare fresh ServerFolders of their own with
  // the same data.
  static void fill(customertest::ServerFolder& folder) {
    folder.createDistributor();
    folder.createCustomerUpdate();
    // A default build writes, in order, 201, 101, 102, 103, 104, 111, 120, 106. It leaves out 105
    // (disabled slot), 107 (heading), 108 (inactive), 109 (category 0) and 110 (no category).
    folder.addItems({
        // The description puts 201 first, so it wins UPC 888 over 120.
        {201, num(888), kNull, kNull, cat(1), "Aardvark Apple"},
        {120, num(888), kNull, kNull, cat(1), "Zucchini"},
        // A case UPC equal to the own UPC gives one row, status 0.
        {101, num(111), num(111), kNull, cat(1), "Apple"},
        // 111 is taken: only the case UPC; retail 0 is no UPC.
        {102, num(111), num(222), num(0), cat(1), "Apricot"},
        // Own UPC 0: no status 0 row; the retail UPC still counts.
        {103, num(0), kNull, num(333), cat(1), "Avocado"},
        {104, kNull, kNull, kNull, cat(1), "Banana"},
        {111, num(777), kNull, kNull, cat(1), "Kiwi", /*web=*/false},
        {105, num(555), kNull, kNull, cat(2), "Milk"},
        {106, num(666), kNull, kNull, cat(3), "Ice", true, false, false, /*breakable=*/true},
        {107, num(1007), kNull, kNull, cat(1), "Heading", true, false, /*heading=*/true},
        {108, num(1008), kNull, kNull, cat(1), "Old", true, /*inactive=*/true},
        {109, num(999), kNull, kNull, cat(0), "Loose"},
        {110, num(1010), kNull, kNull, kNull, "Nothing"},
    });
    // 222 is the case UPC of 102: skipped; the rows after it still count,
    // 0 included; a repeat of 444 and a row without a UPC are skipped.
    folder.addAliases({{104, num(222), 3}, {104, num(444), 4}, {104, num(0), 3}, {104, num(444), 3},
                       {104, kNull, 3}, {105, num(5055), 3}});
    // The phone is stored as ten bare digits and comes out grouped with dashes, while the fax is
    // stored already grouped; the NULL d_addr2 reads back as an empty string.
    folder.execute(
        "INSERT INTO Distributor VALUES ('Hudson Wholesale', '1 Main St', NULL, 'Albany', 'NY', '12205', "
        "'5185550142', '518-555-0143')");
    // Ids 1099 and 1200 bracket the range: only 1100, 1150 and 1199 are copied, so both ends 1100
    // and 1199 are included and the step reports 3.
    for (const auto& [id, value] : std::vector<std::pair<int, const char*>>{
             {1099, "below"}, {1100, "orders.example"}, {1150, "Y"}, {1199, "last"}, {1200, "above"}}) {
      folder.execute("INSERT INTO Options_Other VALUES (?, 'option', ?)",
                     {Value::longInt(id), Value::text(value)});
    }
    // The categories are inserted out of number order and include 0 and a padded name: the copy
    // comes back sorted by number with the padding of " Bakery " kept, and the step reports 5.
    for (const auto& [number, name] : std::vector<std::pair<int, const char*>>{
             {5, " Bakery "}, {0, "Misc"}, {1, "Produce"}, {2, "Dairy & Eggs"}, {3, "Frozen"}}) {
      folder.execute("INSERT INTO Sales_Categories VALUES (?, ?)", {cat(number), Value::text(name)});
    }
    folder.execute("INSERT INTO Price_Classes VALUES (1, 'Regular')");
    folder.execute("INSERT INTO Price_Classes VALUES (2, 'Club')");
  }

  // Every dialog shares the fixture's settings and scripted prompter, so messages from all builds
  // collect in ui.prompter.shown.
  std::unique_ptr<custUpdate> open(const customertest::ServerFolder& server) {
    return std::make_unique<custUpdate>(server.path(), settings, ui.prompter);
  }
  std::unique_ptr<custUpdate> open() { return open(folder); }
  template <class T>
  static T* child(QWidget& dialog, const QString& name) {
    // On a missing widget, EXPECT_NE records a failure with the widget's name but still returns
    // null, so the caller's dereference is what stops the case.
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // Runs a build from the dialog's button and returns the final message.
  testsupport::ShownMessage build(custUpdate& dialog) {
    // Clearing first lets the size check count only this build's two messages: the confirmation,
    // which the prompter answers, and the final result.
    ui.prompter.shown.clear();
    child<QPushButton>(dialog, QStringLiteral("Command1"))->click();
    EXPECT_EQ(ui.prompter.shown.size(), 2u);
    EXPECT_EQ(ui.prompter.shown.front().text, QStringLiteral("OK to Proceed ?"));
    EXPECT_EQ(ui.prompter.shown.front().title, QStringLiteral("Customer Update File"));
    return ui.prompter.shown.back();
  }
  std::string target() const { return folder.file("custUpdate.mdb"); }

  customertest::ServerFolder folder;
  core::AppSettings settings;
  testsupport::ScriptedServices ui;
};

// Box n shows category n+1 as "NN : name". Boxes whose category has no row keep the caption
// "Check1" (category 4 and everything above 5). "&&" is Qt's escape for a literal ampersand in
// button text.
TEST_P(CustUpdateTest, OpensWithCategoryCaptionsFromTheirNumbersAndSlotSettings) {
  auto dialog = open();
  const QStringList captions = {"01 : Produce", "02 : Dairy && Eggs", "03 : Cold Stuff", "Check1", "05 : Bakery",
                                "Check1", "Check1", "Check1", "Check1", "Check1", "Check1", "Check1"};
  for (int n = 0; n < kCategoryBoxes; ++n) {
    auto* box = child<QCheckBox>(*dialog, QStringLiteral("Check1_%1").arg(n));
    EXPECT_EQ(box->text(), captions[n]) << n;
    // Only box 1 starts unchecked, because only slot 1 is disabled in the settings.
    EXPECT_EQ(box->isChecked(), n != 1) << n;
  }
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Customer Update File"));
  EXPECT_TRUE(child<QRadioButton>(*dialog, QStringLiteral("Option1"))->isChecked());
  EXPECT_TRUE(child<QCheckBox>(*dialog, QStringLiteral("Check2"))->isChecked());
  EXPECT_TRUE(child<QLabel>(*dialog, QStringLiteral("Label1"))->isHidden());
  EXPECT_TRUE(child<QLabel>(*dialog, QStringLiteral("Label2"))->isHidden());
}

// web1.mdb is written first as a leftover compaction target; the build must replace it and leave
// no copy behind.
TEST_P(CustUpdateTest, BuildFillsEveryTableWithFirstClaimOnEachUpc) {
  // A compaction target left by an earlier run is replaced.
  std::ofstream(folder.file("web1.mdb")) << "left over";
  auto dialog = open();
  const testsupport::ShownMessage done = build(*dialog);

  EXPECT_EQ(done.title, QStringLiteral("Customer Update"));
  // The final message has four CRLF-separated parts. Part 1 is not checked; parts 2 and 3 warn
  // about category 0 having no box and list the two items dropped for an empty or out-of-range
  // category.
  const QStringList message = done.text.split(QStringLiteral("\r\n"));
  ASSERT_EQ(message.size(), 4) << done.text.toStdString();
  EXPECT_EQ(message[0], QStringLiteral("Process Complete. Customer Update File is ready for upload"));
  EXPECT_EQ(message[2], QStringLiteral("Sales category 0 (Misc) has no box in this dialog, which offers categories "
                                       "1 to 12: none of its items can be included."));
  EXPECT_EQ(message[3], QStringLiteral("2 items were not included because the sales category is empty or outside "
                                       "1 to 12: item 110 (no category), item 109 (category 0)."));
  EXPECT_TRUE(child<QLabel>(*dialog, QStringLiteral("Label1"))->isHidden());
  EXPECT_TRUE(child<QPushButton>(*dialog, QStringLiteral("Command1"))->isEnabled());

  // Every source row shares the fixed values set by addItems. The NULL Size, Item_Message and
  // Unit_Price read back as a single space, Qty2 is empty, and Vendor_ItemNumberAlpha is "V"
  // followed by the item number.
  const auto item = [](const char* number, const char* category, const char* description,
                       const char* breakable) {
    return CsvRow{number, category, "1", description, "12", " ", "2.5", "3.75", "500", "6", "40", " ", " ",
                  std::string("V") + number, breakable, ""};
  };
  readback::expectTableReads(
      target(), "Inventory",
      {{"item_number", "sales_category", "price_class", "description", "pack", "size", "price1", "retail1",
        "primary_vendor", "CaseCount", "Inventory_Onhand", "Item_Message", "Unit_Price",
        "Vendor_ItemNumberAlpha", "breakable", "Qty2"},
       item("201", "1", "Aardvark Apple", "0"), item("101", "1", "Apple", "0"), item("102", "1", "Apricot", "0"),
       item("103", "1", "Avocado", "0"), item("104", "1", "Banana", "0"), item("111", "1", "Kiwi", "0"),
       item("120", "1", "Zucchini", "0"), item("106", "3", "Ice", "1")});
  // 120 loses 888 to 201 and gets no row. 101's case UPC equals its own UPC, so it has one status
  // 0 row. 102 falls back to its case UPC with status 1, and 103 to its retail UPC with status 2.
  // 104 gets its aliases 444 and 0 with their own statuses.
  readback::expectTableReads(target(), "Inventory_UPC",
                             {{"item_number", "upc_number", "status"},
                              {"201", "888", "0"},
                              {"101", "111", "0"},
                              {"102", "222", "1"},
                              {"103", "333", "2"},
                              {"104", "444", "4"},
                              {"104", "0", "3"},
                              {"111", "777", "0"},
                              {"106", "666", "0"}});
  // The password is not in the source Distributor table; it comes from
  // settings.distributorPassword and is written to D_PW.
  readback::expectTableReads(target(), "Distributor",
                             {{"d_name", "d_addr1", "d_addr2", "d_city", "d_state", "d_zip", "d_phone", "d_fax", "D_PW"},
                              {"Hudson Wholesale", "1 Main St", "", "Albany", "NY", "12205", "518-555-0142",
                               "518-555-0143", "D0042pw"}});
  readback::expectTableReads(target(), "Options_Other",
                             {{"id_number", "description", "option_value"},
                              {"1100", "option", "orders.example"},
                              {"1150", "option", "Y"},
                              {"1199", "option", "last"}});
  readback::expectTableReads(target(), "Sales_Categories",
                             {{"sales_category", "category_desc"},
                              {"0", "Misc"},
                              {"1", "Produce"},
                              {"2", "Dairy & Eggs"},
                              {"3", "Cold Stuff"},
                              {"5", " Bakery "}});
  readback::expectTableReads(target(), "Price_Classes", {{"price_class", "class_desc"}, {"1", "Regular"}, {"2", "Club"}});
  // An empty list from checkDatabase means the integrity check found nothing to report in the
  // compacted result.
  EXPECT_EQ(jet::checkDatabase(target()), std::vector<std::string>{});
  // Neither the compaction target nor the custUpdate.building.mdb working file may survive a
  // successful build.
  EXPECT_FALSE(fs::exists(folder.file("web1.mdb")));
  EXPECT_FALSE(fs::exists(folder.file("custUpdate.building.mdb")));
}

TEST_P(CustUpdateTest, WebItemsOnlyAndNoBrokenUnits) {
  auto dialog = open();
  // Option2 keeps only web items, which drops Kiwi (111). Unchecking Check2 writes 0 to breakable
  // for every row, including Ice (106), which is still included.
  child<QRadioButton>(*dialog, QStringLiteral("Option2"))->setChecked(true);
  child<QCheckBox>(*dialog, QStringLiteral("Check2"))->setChecked(false);
  build(*dialog);
  const auto rows = readback::engineExport(target(), "Inventory");
  std::vector<std::string> items;
  // Row 0 of the export is the header; column 14 is breakable in the target's Inventory layout.
  for (size_t r = 1; r < rows.size(); ++r) {
    items.push_back(rows[r][0]);
    EXPECT_EQ(rows[r][14], "0") << "breakable of item " << rows[r][0];
  }
  EXPECT_EQ(items, (std::vector<std::string>{"201", "101", "102", "103", "104", "120", "106"}));
  readback::expectReadersAgree(target(), "Inventory");
}

TEST_P(CustUpdateTest, EveryItemRowCountsAndEachStepShowsItsCaption) {
  RecordingProgress progress;
  BuildChoices choices;
  // categories[1] = false mirrors the disabled slot 1, so this direct call selects the same items
  // as the dialog does by default.
  choices.categories.fill(true);
  choices.categories[1] = false;
  createUpdateDatabaseFile(folder.path(), settings, choices, progress);
  // The item step's 11 is more than the 8 Inventory rows the build writes. The other counts equal
  // the rows copied: 3 options, 5 categories and 2 price classes.
  EXPECT_EQ(progress.steps, (std::vector<std::pair<std::string, int64_t>>{{"Delete Previous Entries ...", 0},
                                                                          {"Loading items ...", 11},
                                                                          {"Loading Distributor ...", 0},
                                                                          {"Load Options", 3},
                                                                          {"Load category", 5},
                                                                          {"Load classes", 2},
                                                                          {"Compacting database ...", 0}}));
}

// The first data page of `table` in `path` zeroed.
void zeroFirstDataPage(const std::string& path, const std::string& table, jet::Format format) {
  uint32_t page = 0;
  {
    // The database is opened only to find the page of the first row. The scope closes it before
    // the file is rewritten byte for byte.
    auto db = jet::Database::open(path, true);
    auto rows = db->table(table).scan();
    ASSERT_TRUE(rows->next());
    page = rows->rowId().page;
  }
  std::vector<uint8_t> bytes = testing_support::readBytes(path);
  const size_t pageSize = jet::layoutFor(format).pageSize;
  // The page number times the format's page size gives the page's byte offset; the whole page is
  // overwritten with zeros.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * pageSize), pageSize, 0);
  testing_support::writeBytes(path, bytes);
}

// A distributor database without a distributor row, without the alias
// table or with a damaged one, or with a damaged inventory table, fails the
// build, which leaves the previous file. (The alias table is read on a
// thread of its own first; a failure there is met again by the build's own
// read.)
TEST_P(CustUpdateTest, FailedBuildKeepsThePreviousFileAndSaysSo) {
  // Each case has a name, a change applied to mervod.mdb after one good build, the error number
  // expected as the message title, and a fragment the message text must contain.
  const struct {
    const char* name;
    std::function<void(customertest::ServerFolder&)> change;
    const char* number;
    const char* says;
  } cases[] = {
      {"no distributor", [](customertest::ServerFolder& server) { server.execute("DELETE FROM Distributor"); },
       "3021", "The distributor table of mervod.mdb holds no row"},
      {"no alias table",
       [](customertest::ServerFolder& server) {
         jet::Database::open(server.file("mervod.mdb"))->dropTable("Inventory_UPC_Alias");
       },
       "3078", "cannot find the input table or query 'Inventory_UPC_Alias'"},
      {"damaged alias table",
       [](customertest::ServerFolder& server) {
         zeroFirstDataPage(server.file("mervod.mdb"), "Inventory_UPC_Alias", server.format());
       },
       "3049", "Inventory_UPC_Alias"},
      {"damaged inventory table",
       [](customertest::ServerFolder& server) {
         zeroFirstDataPage(server.file("mervod.mdb"), "Inventory", server.format());
       },
       "3049", "'Inventory'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, so damage from one case cannot leak into the next.
    customertest::ServerFolder server(GetParam());
    fill(server);
    auto dialog = open(server);
    // The first build must succeed, so that `before` holds a complete file that the failing build
    // must leave byte for byte unchanged.
    build(*dialog);
    const std::string before = bytesOf(server.file("custUpdate.mdb"));
    c.change(server);

    const testsupport::ShownMessage failed = build(*dialog);
    EXPECT_EQ(failed.title, QString::fromLatin1(c.number));
    EXPECT_TRUE(failed.text.contains(QString::fromLatin1(c.says))) << failed.text.toStdString();
    EXPECT_TRUE(failed.text.endsWith(QStringLiteral(
        "The Customer Update File was not changed: custUpdate.mdb is as the last complete build left it.")));
    EXPECT_EQ(bytesOf(server.file("custUpdate.mdb")), before);
    EXPECT_FALSE(fs::exists(server.file("custUpdate.building.mdb")));
    EXPECT_FALSE(fs::exists(server.file("web1.mdb")));
    // Command2 must still be enabled after the failure, so the dialog is left usable.
    EXPECT_TRUE(child<QPushButton>(*dialog, QStringLiteral("Command2"))->isEnabled());
  }
}

TEST_P(CustUpdateTest, RowsDroppedForADuplicateKeyAreNamedInTheFinalMessage) {
  // The unique index is added to the target, not the source. The second class 2 row in mervod.mdb
  // then fails on insert and is counted as 1 of 3 rows not copied, while the first "Club" stays.
  folder.executeOnUpdate("CREATE UNIQUE INDEX ClassKey ON Price_Classes (price_class)");
  folder.execute("INSERT INTO Price_Classes VALUES (2, 'Club again')");
  auto dialog = open();
  const testsupport::ShownMessage done = build(*dialog);
  EXPECT_TRUE(done.text.startsWith(QStringLiteral("Process Complete. Customer Update File is ready for upload\r\n\r\n"
                                                  "1 of 3 rows were not copied into Price_Classes: ")))
      << done.text.toStdString();
  readback::expectTableReads(target(), "Price_Classes", {{"price_class", "class_desc"}, {"1", "Regular"}, {"2", "Club"}});
}

// An item claims its alias rows in the order the alias table gives them for
// the item: stored order, also through an index on Item_Number alone, and
// by UPC through an index on Item_Number and upc_number. Rows of one item
// lie between those of others; an alias may take the own UPC of a later
// item (666 of 106); rows of no item in the build claim nothing.
TEST_P(CustUpdateTest, AliasesAreClaimedInTheOrderTheAliasTableGivesForTheItem) {
  // 101's aliases 1111 and 1112 follow its own UPC in stored order, even though a 104 alias was
  // inserted between them.
  const std::vector<CsvRow> head = {{"item_number", "upc_number", "status"},
                                    {"201", "888", "0"},
                                    {"101", "111", "0"},
                                    {"101", "1111", "5"},
                                    {"101", "1112", "5"},
                                    {"102", "222", "1"},
                                    {"103", "333", "2"}};
  // In stored order 104 claims 444 and 0, skips 222, which 102 already holds, and the repeat, and
  // then takes 666 before Ice (106) can claim it as its own UPC.
  const std::vector<CsvRow> storedOrder = {{"104", "444", "4"}, {"104", "0", "3"}, {"104", "666", "5"}};
  // Through the composite index, 104's aliases come in ascending UPC order: 0, then 222 (skipped),
  // 444 and 666.
  const std::vector<CsvRow> upcOrder = {{"104", "0", "3"}, {"104", "444", "4"}, {"104", "666", "5"}};
  const struct {
    const char* index;
    std::vector<CsvRow> item104;
  } cases[] = {
      {"", storedOrder},
      {"CREATE INDEX ByItem ON Inventory_UPC_Alias (Item_Number)", storedOrder},
      {"CREATE INDEX ByItemAndUpc ON Inventory_UPC_Alias (Item_Number, upc_number)", upcOrder},
  };
  BuildChoices choices;
  choices.categories.fill(true);
  choices.categories[1] = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    customertest::ServerFolder server(GetParam());
    fill(server);
    // Item 999 is not in the build, so its alias 9990 claims nothing, and neither does the row
    // with a NULL Item_Number added next.
    server.addAliases({{101, num(1111), 5}, {104, num(666), 5}, {101, num(1112), 5}, {999, num(9990), 5}});
    server.execute("INSERT INTO Inventory_UPC_Alias VALUES (NULL, 9991, 5)");
    // An empty index string means the case runs with no index on the alias table.
    if (*c.index) server.execute(c.index);
    RecordingProgress progress;
    createUpdateDatabaseFile(server.path(), settings, choices, progress);
    std::vector<CsvRow> expected = head;
    expected.insert(expected.end(), c.item104.begin(), c.item104.end());
    // 111 still gets 777. 106 is absent in every case because 104's alias took 666.
    expected.push_back({"111", "777", "0"});
    readback::expectTableReads(server.file("custUpdate.mdb"), "Inventory_UPC", expected);
  }
}

TEST_P(CustUpdateTest, UpcLookUpsUseAnIndexTheBuildAdds) {
  auto dialog = open();
  build(*dialog);
  auto db = jet::dao::DBEngine::OpenDatabase(target(), true);
  const jet::dao::TableDef def = db->TableDefs("Inventory_UPC");
  // The build leaves exactly one index on Inventory_UPC, on upc_number alone.
  ASSERT_EQ(def.Indexes.size(), 1u);
  EXPECT_EQ(def.Indexes[0].Fields, std::vector<std::string>{"upc_number"});
  db->Close();
  // A second build finds the index and adds none.
  build(*dialog);
  auto again = jet::dao::DBEngine::OpenDatabase(target(), true);
  EXPECT_EQ(again->TableDefs("Inventory_UPC").Indexes.size(), 1u);
  again->Close();
}

// The claims the set of claimed values answers must be refused or taken
// exactly as a look-up in the table would: a value the table held before,
// and a Double equal to a claim of another kind, which the table stores
// converted.
TEST_P(CustUpdateTest, ClaimsAreRefusedAsTheTableWouldRefuseThem) {
  // Row 42 already exists in the target before UpcTable is created, so a later claim of 42 must be
  // refused.
  folder.executeOnUpdate("INSERT INTO Inventory_UPC VALUES (1, 42, 0)");
  const std::string file = folder.file("custUpdate.mdb");
  {
    auto db = jet::dao::DBEngine::OpenDatabase(file);
    UpcTable upcs(*db);
    const std::pair<int32_t, Value> claims[] = {
        {2, num(42)},           // held before the table was opened
        {3, num(5)},            // new
        {4, Value::longInt(5)}, // equal to 5.0
        {5, Value::longInt(6)}, // new, stored as 6.0
        {6, num(6)},            // equal to what the Long claim stored
        {7, Value::text("7")},  // new, stored as 7.0
        {8, num(7)},
        {9, num(0)},            // new; zero is looked up in the table
        {10, num(0)},
    };
    // Of the nine claims, only those for items 3, 5, 7 and 9 are written: 42 was held before, and
    // each later claim equals a value already stored once converted to Double.
    for (const auto& [item, upc] : claims) upcs.claim(Value::longInt(item), upc, Value::integer(3));
    EXPECT_EQ(upcs.written(), 4);
    // Enough claims for the set to grow several times; each is taken once.
    for (int round = 0; round < 2; ++round) {
      for (int upc = 100; upc < 400; ++upc) upcs.claim(Value::longInt(upc), num(upc), Value::integer(3));
    }
    EXPECT_EQ(upcs.written(), 304);
    // The UpcTable is closed before the database is closed.
    upcs.close();
    db->Close();
  }
  std::vector<CsvRow> expected = {{"item_number", "upc_number", "status"},
                                  {"1", "42", "0"},
                                  {"3", "5", "3"},
                                  {"5", "6", "3"},
                                  {"7", "7", "3"},
                                  {"9", "0", "3"}};
  for (int upc = 100; upc < 400; ++upc) expected.push_back({std::to_string(upc), std::to_string(upc), "3"});
  readback::expectTableReads(file, "Inventory_UPC", expected);
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
}

// Each TEST_P runs once per Jet format; the lambda names the instances "Jet3" and "Jet4".
INSTANTIATE_TEST_SUITE_P(Formats, CustUpdateTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

TEST(DistributorPhone, TenCharactersAreGroupedAnyOtherValueIsKept) {
  struct Case {
    Value stored;
    std::string override;
    Value expected;
  };
  // Only a ten-character value is grouped 3-3-4 with dashes. A shorter value, an already
  // punctuated one and a NULL come back unchanged, and a non-empty override replaces the stored
  // value whatever it holds.
  const Case cases[] = {
      {Value::text("5185550142"), "", Value::text("518-555-0142")},
      {Value::text("5550142"), "", Value::text("5550142")},
      {Value::text("518-555-0142"), "", Value::text("518-555-0142")},
      {Value::text("(518)5550142"), "", Value::text("(518)5550142")},
      {Value::null(), "", Value::null()},
      {Value::text("5185550142"), "1-800 FLOWERS", Value::text("1-800 FLOWERS")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(distributorPhone(c.stored, c.override), c.expected) << core::valueText(c.stored) << " / " << c.override;
  }
}

}  // namespace
}  // namespace customer
