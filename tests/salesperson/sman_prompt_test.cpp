/*
 * Exercises the salesperson build dialog on a SalespersonFolder, once for Jet3 and once for Jet4
 * files. Each test opens the dialog on the folder's server path and source database. It then uses
 * build() to fill the since date, the two checkboxes and the list position, answers the
 * confirmation with Yes, and checks the prompts, the numbered output file and the working file.
 * Positions differ from salesperson numbers, so expected file names and messages show which one
 * the dialog used. Failed or refused builds must leave the working file and any earlier numbered
 * file unchanged.
 */
#include "salesperson/sman_prompt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "salesperson_fixture.h"
#include "support/scripted_ui.h"

namespace salesperson {
namespace {

namespace fs = std::filesystem;
using testing::Demand;
using testing::SalespersonFolder;
using testing::readBytes;

class SmanPromptTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  void open() {
    // Form_Load fills the date default and the salesperson list from the source database given
    // here.
    dialog = std::make_unique<smanPrompt>(folder.serverPath(), folder.source(), ui.services());
    dialog->Form_Load();
  }

  template <class T>
  T* child(const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    // Reports a missing widget by name; EXPECT is used because gtest's ASSERT cannot appear in a
    // function that returns a value.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Fills the dialog, presses OK and answers the question with Yes.
  void build(const Demand& d, const QString& since = QStringLiteral("01/15/2024")) {
    // Reuses an open dialog, so several builds in one test run through the same instance, as
    // pressing OK again would.
    if (!dialog) open();
    child<QLineEdit>("Text1")->setText(since);
    child<QCheckBox>("Check1")->setChecked(d.includeAllHistory);
    child<QCheckBox>("Check3")->setChecked(d.loadReceivables);
    // The demand's position is the list index: 0 is All Salespersons, and 1 to 3 are salespersons
    // 10, 20 and 30.
    child<QComboBox>("Combo5")->setCurrentIndex(d.position);
    ui.prompter.shown.clear();
    // Only the confirmation question is answered; the later prompts are Ok messages.
    ui.prompter.answers = {ui::Answer::Yes};
    dialog->Command1_Click();
  }

  const testsupport::ShownMessage& lastMessage() {
    // A static empty message lets the test keep comparing fields after the failure is recorded.
    static const testsupport::ShownMessage none{};
    if (ui.prompter.shown.empty()) {
      ADD_FAILURE() << "no message shown";
      return none;
    }
    return ui.prompter.shown.back();
  }

  SalespersonFolder folder{GetParam()};
  testsupport::ScriptedServices ui;
  std::unique_ptr<smanPrompt> dialog;
};

TEST_P(SmanPromptTest, LoadShowsTheDefaultsAndTheSalespersonList) {
  open();
  auto* since = child<QLineEdit>("Text1");
  EXPECT_EQ(since->text(), "01/05/2024");  // the clock's 03/05/2024 less 60 days
  EXPECT_EQ(since->maxLength(), 10);
  EXPECT_TRUE(since->alignment() & Qt::AlignRight);
  auto* list = child<QComboBox>("Combo5");
  EXPECT_FALSE(list->isEditable());
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->itemText(0), "All Salespersons");
  // Entries show the salesperson number and name; salesperson 30 has an empty name.
  EXPECT_EQ(list->itemText(1), "10 : ZED");
  EXPECT_EQ(list->itemText(2), "20 : AMY");
  EXPECT_EQ(list->itemText(3), "30 : ");
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_TRUE(child<QPushButton>("Command1")->isDefault());
  EXPECT_EQ(child<QLabel>("Label2")->text(), "...");
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowSystemMenuHint);
}

// One salesperson by list position, then all salespersons with all
// history, then the first again: each file holds what its statements
// demand, equals the working file, and history of the all build never
// reaches the single salesperson's file.
TEST_P(SmanPromptTest, BuildsOneSalespersonAndAllSalespersons) {
  {
    // A stale db99.mdb in the server folder must be gone after a successful build.
    std::ofstream leftover(folder.file("db99.mdb"));
    leftover << "left by an interrupted run";
  }
  // Position 2 is salesperson 20 (AMY), built without all history but with receivables.
  const Demand one{2, false, true};
  build(one);
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  EXPECT_EQ(ui.prompter.shown[0].text, "OK to create salesperson update file for 20 : AMY");
  EXPECT_EQ(ui.prompter.shown[0].title, "Create Update File");
  EXPECT_EQ(lastMessage().title, "Process Complete");
  EXPECT_EQ(lastMessage().text,
            "Salesperson Update File was created for 20 : AMY\r\n\r\nTotal Customers: 2\r\nTotal Items: 2");
  EXPECT_EQ(child<QLabel>("Label2")->text(), "Process complete.");
  EXPECT_TRUE(child<QPushButton>("Command1")->isEnabled());
  EXPECT_FALSE(fs::exists(folder.file("db99.mdb")));
  // The numbered file takes the list position, 02, not the salesperson number 20, and is a byte
  // copy of the rebuilt working file.
  const std::string file02 = folder.file("mervod_update02.mdb");
  EXPECT_EQ(readBytes(file02), readBytes(folder.workFile()));
  folder.expectBuilt(file02, one);

  const Demand all{0, true, false};
  // The since box also accepts an ISO date.
  build(all, QStringLiteral("2024-01-15"));
  EXPECT_EQ(lastMessage().text,
            "Salesperson Update File was created for All Salespersons\r\n\r\nTotal Customers: 4\r\n"
            "Total Items: 2");
  const std::string file00 = folder.file("mervod_update00.mdb");
  EXPECT_EQ(readBytes(file00), readBytes(folder.workFile()));
  folder.expectBuilt(file00, all);

  // Rebuilding position 2 without history or receivables after the all build: both tables are
  // expected to read as their column names alone.
  build({2, false, false});
  EXPECT_EQ(lastMessage().title, "Process Complete");
  readback::expectTableReads(file02, "Cust_Sales_History", {{"c_number", "period", "sales"}});
  readback::expectTableReads(file02, "Cust_Receivables",
                             {{"c_number", "invoice_number", "invoice_date", "amount_due"}});
}

TEST_P(SmanPromptTest, InvalidDateAsksNothingAndChangesNothing) {
  const std::string before = readBytes(folder.workFile());
  // Month 13, February 30th, words, a time and an empty box each get only the Invalid Date
  // message, before any question.
  for (const char* text : {"13/45/2024", "2/30/2024", "soon", "10:30", ""}) {
    SCOPED_TRACE(text);
    build({2, false, false}, QString::fromLatin1(text));
    ASSERT_EQ(ui.prompter.shown.size(), 1u);
    EXPECT_EQ(ui.prompter.shown[0].text, "Invalid Date");
    EXPECT_EQ(ui.prompter.shown[0].title, "Invalid date");
  }
  // No build started, so the working file is untouched and no numbered file appears.
  EXPECT_EQ(readBytes(folder.workFile()), before);
  EXPECT_FALSE(fs::exists(folder.file("mervod_update02.mdb")));
}

TEST_P(SmanPromptTest, NoActiveCustomersChangesNothing) {
  const std::string before = readBytes(folder.workFile());
  build({3, false, false});  // salesperson 3's only customer is inactive
  // The message gives the list position 3, not the salesperson number 30.
  EXPECT_EQ(lastMessage().text,
            "WARNING: No active customers were found under this salesman ID: 3. Check your settings.");
  EXPECT_EQ(lastMessage().title, "Customer Update");
  EXPECT_EQ(readBytes(folder.workFile()), before);
  EXPECT_FALSE(fs::exists(folder.file("mervod_update03.mdb")));
}

// A failed statement, and a failed compaction, leave the previous numbered
// file byte for byte and say so.
TEST_P(SmanPromptTest, FailedBuildKeepsThePreviousFile) {
  build({2, false, false});
  const std::string file02 = folder.file("mervod_update02.mdb");
  const std::string previous = readBytes(file02);
  ASSERT_FALSE(previous.empty());

  // Rewriting the working file without Cust_Pricing makes the delete step fail; the step and table
  // are named in the message.
  folder.writeWorkFile("Cust_Pricing");
  build({2, true, true});
  EXPECT_EQ(lastMessage().title, "Create Update File ERROR: 3078");
  EXPECT_TRUE(lastMessage().text.contains("Step: Deleting Customer Data ... (Cust_Pricing)")) << lastMessage().text.toStdString();
  EXPECT_TRUE(lastMessage().text.endsWith("mervod_update02.mdb was not replaced: the previous file was kept."));
  EXPECT_EQ(readBytes(file02), previous);

  folder.writeWorkFile();
  // A folder named db99.mdb, with content in it, occupies the compaction target, so compaction
  // reports that the file already exists.
  fs::create_directories(folder.file("db99.mdb") + "/held");
  build({2, true, true});
  EXPECT_EQ(lastMessage().title, "Compact Database File ERROR: 3204");
  EXPECT_TRUE(lastMessage().text.startsWith("Compact process could not proceed. File already exists.\r\n\r\n"
                                            "Step: Compacting Update File ..."))
      << lastMessage().text.toStdString();
  EXPECT_TRUE(lastMessage().text.endsWith("mervod_update02.mdb was not replaced: the previous file was kept."));
  EXPECT_EQ(readBytes(file02), previous);

  // Position 1 has no earlier file, and the db99.mdb folder still blocks compaction, so the
  // message says the file was not written rather than kept.
  build({1, true, true});
  EXPECT_TRUE(lastMessage().text.endsWith("mervod_update01.mdb was not written."));
  EXPECT_FALSE(fs::exists(folder.file("mervod_update01.mdb")));
}

TEST_P(SmanPromptTest, RowsDroppedForADuplicateKeyAreReported) {
  // The second Customer row with c_number 101 is not copied; the totals still show four customers,
  // and the message reports 1 of 5 rows.
  folder.addDuplicateCustomer();
  build({0, true, true});
  EXPECT_EQ(lastMessage().title, "Process Complete");
  EXPECT_TRUE(lastMessage().text.startsWith(
      "Salesperson Update File was created for All Salespersons\r\n\r\nTotal Customers: 4\r\nTotal Items: 2"
      "\r\n\r\n1 of 5 rows were not copied into Customer: "))
      << lastMessage().text.toStdString();
}

TEST_P(SmanPromptTest, ListPositionsFrom99OnAreRefused) {
  // 101 entries means positions 0 to 100, so the list reaches both refused positions.
  folder.addSalespersons(101);
  open();
  ASSERT_EQ(child<QComboBox>("Combo5")->count(), 101);
  // Both positions are refused with a single message that mentions the working file, before any
  // question, and no mervod_update100.mdb is written.
  for (int position : {99, 100}) {
    build({position, false, false});
    ASSERT_EQ(ui.prompter.shown.size(), 1u);
    EXPECT_EQ(ui.prompter.shown[0].title, "Create Update File");
    EXPECT_TRUE(ui.prompter.shown[0].text.contains("number 99 is the working file"));
  }
  EXPECT_FALSE(fs::exists(folder.file("mervod_update100.mdb")));
}

// Runs every test once per file format; the name generator gives the suffixes Jet3 and Jet4.
INSTANTIATE_TEST_SUITE_P(Formats, SmanPromptTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
}  // namespace salesperson
