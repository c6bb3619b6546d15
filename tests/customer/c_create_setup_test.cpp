/*
 * Drives the C_CreateSetup dialog through its widgets, with ui.prompter recording each message
 * shown and supplying scripted answers. The tests cover the grid contents, the C<number>.txt setup
 * file and its Windows-1252 bytes, overwriting, the refusals with no selection or a No answer, and
 * the errors when the folder cannot take the file. The fixture builds a distributor database with
 * three customers.
 */
#include "customer/c_create_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "customer_files.h"
#include "support/scripted_ui.h"

namespace customer {
namespace {

namespace fs = std::filesystem;
using customertest::bytesOf;
using jet::Value;

class CreateSetupTest : public ::testing::Test {
 protected:
  CreateSetupTest() {
    folder.createDistributor();
    // Customer 43 has a non-ASCII name, a null city and an empty zip. 1234567 has seven digits and
    // a city with surrounding spaces.
    addCustomer(42, Value::text("ACME GROCERY"), Value::text("12 Main St "), Value::text("Troy"));
    addCustomer(43, Value::text("Caf\xc3\xa9 Dvo\xc5\x99\xc3\xa1k"), Value::text("1 Rue"), Value::null());
    addCustomer(1234567, Value::text("Big Number"), Value::text("9 Elm"), Value::text(" Cohoes "));
  }
  void addCustomer(int number, const Value& name, const Value& address, const Value& city) {
    folder.execute("INSERT INTO Customer VALUES (?, ?, ?, ?, 'NY', ?)",
                   {Value::longInt(number), name, address, city, Value::text(number == 43 ? "" : "12180")});
  }
  void open(const std::string& serverFolder) {
    // Each call builds a new dialog that reads the database again, which WritingAgain relies on
    // after its UPDATE.
    dialog = std::make_unique<C_CreateSetup>(serverFolder, folder.file("mervod.mdb"), ui.prompter);
    grid = dialog->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grid, nullptr);
  }
  void open() { open(folder.path()); }
  // Selects the grid row of a customer number.
  void select(int number) {
    for (int r = 0; r < grid->rowCount(); ++r) {
      // Column 5 holds the customer number, under the header "Number".
      if (grid->item(r, 5)->text() == QString::number(number)) {
        grid->selectRow(r);
        return;
      }
    }
    // FAIL inside this helper returns only from select, not from the test.
    FAIL() << "no row for customer " << number;
  }
  void createFile() { dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click(); }
  bool anySelected() const { return !grid->selectionModel()->selectedRows().isEmpty(); }
  // Leaves out .mdb files, so the list holds only files the dialog wrote.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) {
      if (e.path().extension() != ".mdb") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  customertest::ServerFolder folder;
  testsupport::ScriptedServices ui;
  std::unique_ptr<C_CreateSetup> dialog;
  QTableWidget* grid = nullptr;
};

TEST_F(CreateSetupTest, GridListsCustomersByNameAndWritesTheChosenOnesFile) {
  open();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("ACME GROCERY"));
  EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Big Number"));
  EXPECT_EQ(grid->horizontalHeaderItem(5)->text(), QStringLiteral("Number"));
  select(42);
  createFile();

  // Two prompts appear: the confirmation, with the number padded to six digits and the address
  // lines, and then the result.
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  EXPECT_EQ(ui.prompter.shown[0].text, QStringLiteral("Create customer setup file for: \r\n\r\n000042\r\nACME GROCERY\r\n"
                                                      "12 Main St \r\nTroy NY 12180"));
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Create Setup File"));
  const std::string path = folder.file("C000042.txt");
  EXPECT_EQ(ui.prompter.shown[1].text, QString::fromStdString("Setup file: " + path + " was created."));
  EXPECT_EQ(ui.prompter.shown[1].title, QStringLiteral("Customer Setup"));
  // Fields are joined with "~", the line ends in CRLF, and the address keeps its trailing space.
  EXPECT_EQ(bytesOf(path), "ACME GROCERY~12 Main St ~Troy~NY~12180\r\n");
  // The selection is cleared after a successful write.
  EXPECT_FALSE(anySelected());
}

TEST_F(CreateSetupTest, MissingValuesAreBlanksAndForeignCharactersBecomeQuestionMarks) {
  open();
  select(43);
  createFile();
  // "é" and "á" become the single bytes 0xE9 and 0xE1. "ř" has no Windows-1252 byte and becomes
  // "?". The null city and the empty zip are each written as one space, and the message names the
  // Name field.
  EXPECT_EQ(bytesOf(folder.file("C000043.txt")), "Caf\xe9 Dvo?\xe1k~1 Rue~ ~NY~ \r\n");
  EXPECT_EQ(ui.prompter.shown.back().text,
            QString::fromStdString("Setup file: " + folder.file("C000043.txt") +
                                   " was created.\r\n\r\nCharacters that Windows-1252 text cannot hold were "
                                   "written as \"?\" in: Name."));
}

TEST_F(CreateSetupTest, WritingAgainKeepsOneFileWithTheLatestData) {
  open();
  select(42);
  createFile();
  folder.execute("UPDATE Customer SET c_name = 'ACME FOODS' WHERE c_number = 42");
  open();
  select(42);
  createFile();
  EXPECT_EQ(bytesOf(folder.file("C000042.txt")), "ACME FOODS~12 Main St ~Troy~NY~12180\r\n");
  // Writing again replaced the first file rather than adding a second.
  EXPECT_EQ(files(), std::vector<std::string>{"C000042.txt"});
}

TEST_F(CreateSetupTest, ASevenDigitNumberGivesALongerNameTheUploadDoesNotMatch) {
  open();
  select(1234567);
  createFile();
  EXPECT_EQ(bytesOf(folder.file("C1234567.txt")), "Big Number~9 Elm~ Cohoes ~NY~12180\r\n");
  EXPECT_TRUE(QDir(QString::fromStdString(folder.path())).entryList({QStringLiteral("C??????.txt")}).isEmpty());
}

TEST_F(CreateSetupTest, NoWritesNothingAndKeepsTheSelection) {
  open();
  createFile();
  // Without a selection, only "Please select a customer" is shown and nothing is written.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, QStringLiteral("Please select a customer"));
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Customer Setup"));

  select(42);
  ui.prompter.answers = {ui::Answer::No};
  createFile();
  // After a No answer, only the confirmation was shown, the selection stays and no file is
  // written.
  EXPECT_EQ(ui.prompter.shown.size(), 2u);
  EXPECT_TRUE(anySelected());
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// Runs `work` without root's right to write anywhere, so a folder's
// permissions apply.
template <class Work>
void asUnprivileged(Work work) {
  const uid_t was = ::geteuid();
  // Root ignores folder permissions, so the effective user is switched to 65534 only when running
  // as root and switched back afterwards. A failed seteuid returns before work runs.
  if (was == 0) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  work();
  if (was == 0) {
    ASSERT_EQ(::seteuid(0), 0);
  }
}

TEST_F(CreateSetupTest, AFolderThatRefusesTheFileGivesTheErrorAndLeavesNoFile) {
  const fs::path readOnly = fs::path(folder.path()) / "readonly";
  fs::create_directory(readOnly);
  // The server folder gets read and search rights for others, so the unprivileged user can reach
  // readonly, which nobody may write to.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  struct Case {
    std::string serverFolder;
    QString title;
    QString start;
    bool unprivileged;
  };
  // The read-only folder must give title "75", and a missing folder title "76". The missing folder
  // needs no drop of privilege.
  const Case cases[] = {{readOnly.string() + "/", QStringLiteral("75"), QStringLiteral("Path/File access error"), true},
                        {folder.path() + "missing/", QStringLiteral("76"), QStringLiteral("Path not found"), false}};
  for (const Case& c : cases) {
    open(c.serverFolder);
    select(42);
    ui.prompter.shown.clear();
    if (c.unprivileged) {
      asUnprivileged([&] { createFile(); });
    } else {
      createFile();
    }
    ASSERT_EQ(ui.prompter.shown.size(), 2u);
    EXPECT_EQ(ui.prompter.shown[1].title, c.title);
    EXPECT_TRUE(ui.prompter.shown[1].text.startsWith(c.start)) << ui.prompter.shown[1].text.toStdString();
    // The selection is cleared even when writing fails.
    EXPECT_FALSE(anySelected());
  }
  EXPECT_TRUE(fs::is_empty(readOnly));
  // Owner rights are restored so the temporary folder can be removed afterwards.
  fs::permissions(readOnly, fs::perms::owner_all);
}

}  // namespace
}  // namespace customer
