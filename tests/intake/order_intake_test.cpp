/*
 * Tests order intake wired into the main window, against a local test FTP server and a temporary
 * installation. The fixture seeds the distributor database with a salesperson and customers.
 * start() builds the window, hands it WindowIntake's hooks and runs startup, which connects and
 * lists the server. The tests follow order files through the listing in the download log, the
 * download with its delete question, the report built when "Orders to Process" opens, and
 * printing. They also check error paths, a live database and journal left untouched, and a
 * throttled download's progress and stop. ScriptedServices records every message and print job and
 * supplies the scripted answers.
 */
#include "intake/window_intake.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "installation.h"
#include "readback.h"
#include "jet/dao.h"
#include "jet/page_journal.h"
#include "support/ftp_server.h"
#include "support/scripted_ui.h"

// Log texts in failure messages as text, not as code units.
void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace intake {
namespace {

namespace fs = std::filesystem;
using jet::Value;

// Kind digit 0: a salesperson file from sender 7, dated 14 April 2012 at 15:30:12.
const char* const kSalespersonFile = "000007_0_20120414_153012";
// Kind digit 1: a customer file from sender 4321.
const char* const kCustomerFile = "004321_1_20120414_160245";
// Two orders from salesperson 7, the first with a comment; one order from
// customer 4321.
const char* const kSalespersonOrders = "H1234~A~Deliver Monday\r\nI1,2\r\nH5678~B~\r\nI9\r\n";
// One header for customer 4321 with the comment "Please call", then one line of three
// comma-separated entries, which the report counts as three line items.
const char* const kCustomerOrder = "H4321~X~Please call\r\nA,B,C\r\n";
// The report for the two files above. Each salesperson order shows its customer number, name and
// entry count, with any comment on its own indented line below. The customer file shows its
// comment before the count, on one line. In "I1,2" the comma makes two entries, so order 1234
// counts 2.
const QString kExampleReport = QStringLiteral(
    "Orders received from Salesperson: 7 JOHN SMITH  Date: 04-14-2012  Time: 15:30:12\r\n"
    "\r\n"
    "  1234 ACME GROCERY  Total Line Items: 2\r\n"
    "    Deliver Monday\r\n"
    "\r\n"
    "  5678 CORNER BAKERY  Total Line Items: 1\r\n"
    "\r\n"
    "Total Salesperson Orders Received: 2\r\n"
    "\r\n"
    "Order received from Customer: 4321 MAIN ST DELI  Date: 04-14-2012  Time: 16:02:45\r\n"
    "  Please call  Total Line Items: 3\r\n"
    "\r\n"
    "End of Orders");

// The whole file as bytes; a missing file reads as empty.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& content) {
  // Binary mode, so the \r\n in the order texts is written unchanged.
  std::ofstream(path, std::ios::binary) << content;
}

// The lines of a log text.
QStringList lines(const QString& text) { return text.split(QStringLiteral("\r\n")); }

class OrderIntakeTest : public ::testing::Test {
 protected:
  // The installation's order server is this fixture's FTP server. The salesman table comes from
  // the installation, and Customer is created here.
  OrderIntakeTest() {
    install.writeStandard(server.host(), "D0042", "orders-pw");
    auto db = jet::dao::DBEngine::OpenDatabase(distributorPath());
    db->Execute("INSERT INTO salesman VALUES (7, 'JOHN SMITH')");
    db->Execute("CREATE TABLE Customer (c_number LONG, c_name TEXT(50))");
    for (const auto& [number, name] : std::vector<std::pair<int, std::string>>{
             {1234, "ACME GROCERY"}, {5678, "CORNER BAKERY"}, {4321, "MAIN ST DELI"},
             {55, "CAF\xc3\x89 DU NORD"}, {66, ""}}) {
      // An empty name is stored as null. Customer 55's name is UTF-8 text.
      db->Execute("INSERT INTO Customer VALUES (?, ?)",
                  {Value::longInt(number), name.empty() ? Value::null() : Value::text(name)});
    }
    db->Close();
  }

  // The window started on the installation, with order intake plugged in:
  // startup connects and runs the first listing.
  void start() {
    form = std::make_unique<mainwindow::ftpForm>(ui.services());
    wiring = std::make_unique<WindowIntake>(*form);
    mainwindow::FeatureHooks hooks;
    wiring->install(hooks);
    // The hooks must reach the form before Form_Load, because startup already connects and lists.
    form->setHooks(std::move(hooks));
    form->Form_Load();
  }

  std::string distributorPath() const { return (install.serverPath() + "/mervod.mdb").toStdString(); }
  fs::path downloadFolder() const { return install.downloadPath().toStdString(); }
  QString downloadLog() { return form->downloadLog().text(); }
  QString processLog() { return form->processLog().text(); }
  // Command3 is Download. Whether it is enabled shows whether the last listing found anything to
  // fetch.
  bool downloadEnabled() {
    return form->findChild<QPushButton*>(QStringLiteral("Command3"))->isEnabled();
  }
  // Switching away and back makes a tab change even when the process tab is already current, so
  // each call runs a fresh report pass.
  void openProcessTab() {
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
  }
  // The messages shown with this title.
  std::vector<testsupport::ShownMessage> shown(const QString& title) {
    std::vector<testsupport::ShownMessage> found;
    std::copy_if(ui.prompter.shown.begin(), ui.prompter.shown.end(), std::back_inserter(found),
                 [&](const auto& m) { return m.title == title; });
    return found;
  }
  void putOrderFile(const std::string& name, const std::string& content) {
    writeFile(downloadFolder() / name, content);
  }

  testsupport::Installation install;
  // The server accepts the user and password the installation was written with.
  testsupport::FtpTestServer server{{"D0042", "orders-pw", {}, {}}};
  testsupport::ScriptedServices ui;
  std::unique_ptr<mainwindow::ftpForm> form;
  std::unique_ptr<WindowIntake> wiring;
};

TEST_F(OrderIntakeTest, ListingNamesEverySenderAndFlagsFilesItWillNotFetch) {
  server.writeFile(std::string(kSalespersonFile) + ".rmt", kSalespersonOrders);
  // Sender 99 has no salesman row.
  server.writeFile("000099_0_20120415_080000.rmt", "H1~~\r\n");
  server.writeFile(std::string(kCustomerFile) + ".WEB", kCustomerOrder);
  // Kind 2 counts as a customer file, and sender 123 has no Customer row.
  server.writeFile("000123_2_20120416_090000.rmt", "");
  // Sender 55's name is non-ASCII; sender 66's null name shows as nothing before the colon.
  server.writeFile("000055_1_20120416_091500.rmt", "");
  server.writeFile("000066_1_20120416_091600.rmt", "");
  // A file in a subfolder gives no line at all.
  server.writeFile("updates/old.mdb", "x");
  server.writeFile("readme.txt", "not an order");
  // A name with a backslash and a double dot is refused by name.
  server.writeFile("..\\000007_0_20120414_153012.rmt", "hostile");
  // The distributor database the look-ups read is one the independent
  // readers read alike.
  readback::expectReadersAgree(distributorPath(), "Customer");
  readback::expectReadersAgree(distributorPath(), "salesman");
  start();

  const QStringList log = lines(downloadLog());
  ASSERT_GE(log.size(), 4);
  EXPECT_EQ(log.mid(0, 2), (QStringList{"Orders to Download ... ", ""}));
  EXPECT_EQ(log.mid(log.size() - 2), (QStringList{"", "End of Orders"}));
  // Between the two fixed opening lines and the two fixed closing lines, both sides are sorted, so
  // the check does not depend on the order in which the server lists files.
  QStringList body = log.mid(2, log.size() - 4);
  body.sort();
  QStringList expected = {
      "04-14-2012 | 15:30:12 | SALESPERSON ORDERS FROM 7 : JOHN SMITH",
      "04-15-2012 | 08:00:00 | SALESPERSON NOT ON FILE : 99",
      "04-14-2012 | 16:02:45 | MAIN ST DELI : 4321",
      "04-16-2012 | 09:00:00 | NOT ON FILE : 123",
      QString::fromUtf8("04-16-2012 | 09:15:00 | CAF\xc3\x89 DU NORD : 55"),
      "04-16-2012 | 09:16:00 |  : 66",
      "NOT AN ORDER FILE : readme.txt",
      "REFUSED, NOT A PLAIN FILE NAME : ..\\000007_0_20120414_153012.rmt",
  };
  expected.sort();
  EXPECT_EQ(body, expected);
  EXPECT_TRUE(downloadEnabled());
  // Outside detail mode no listing box is shown.
  EXPECT_TRUE(shown(QStringLiteral("FTP File Listing")).empty());

  // A second refresh repeats the look-ups and gives the same text.
  const QString first = downloadLog();
  form->Command2_Click();
  EXPECT_EQ(downloadLog(), first);
}

TEST_F(OrderIntakeTest, DetailModeShowsTheRawListingCutAt500Characters) {
  // Forty four-byte salesperson files, named 000000_... through 000039_....
  for (int i = 0; i < 40; ++i) {
    server.writeFile(QStringLiteral("%1_0_20120414_153012.rmt").arg(i, 6, 10, QLatin1Char('0')).toStdString(),
                     "H1~~");
  }
  start();
  ASSERT_TRUE(shown(QStringLiteral("FTP File Listing")).empty());
  // mnuVM turns on detail mode, and the next refresh shows the raw listing in a box.
  form->findChild<QAction*>(QStringLiteral("mnuVM"))->trigger();
  form->Command2_Click();

  const auto boxes = shown(QStringLiteral("FTP File Listing"));
  ASSERT_EQ(boxes.size(), 1u);
  const QString prefix = QStringLiteral("The number of files/folders:40\r\n");
  ASSERT_TRUE(boxes[0].text.startsWith(prefix)) << boxes[0].text.toStdString();
  const QString detail = boxes[0].text.mid(prefix.size());
  // The detail is cut at 500 characters and six dots follow: 500 + 6 = 506.
  EXPECT_EQ(detail.size(), 506);
  EXPECT_TRUE(detail.endsWith(QStringLiteral("......")));
  EXPECT_TRUE(detail.startsWith(QStringLiteral("1.File  : 0000"))) << detail.toStdString();
  // Each entry gives a name and its size, 4 bytes for "H1~~".
  EXPECT_TRUE(detail.contains(QStringLiteral("_0_20120414_153012.rmt   (4 bytes,")));
}

TEST_F(OrderIntakeTest, NothingToFetchLeavesDownloadDisabled) {
  server.writeFile("updates/old.mdb", "x");
  server.writeFile("notes.txt", "x");
  start();
  // With no order lines, the no-orders sentence replaces the heading, yet the non-order file is
  // still named.
  EXPECT_EQ(downloadLog(), QStringLiteral("There are no orders to download at this time.\r\n\r\n"
                                          "NOT AN ORDER FILE : notes.txt\r\n"));
  EXPECT_FALSE(downloadEnabled());
}

// A failed listing is no empty one: it never says there are no orders.
TEST_F(OrderIntakeTest, ListingFailureIsShownAndNothingIsListed) {
  start();
  // With the server stopped after startup, the refresh listing fails.
  server.stop();
  form->Command2_Click();
  ASSERT_FALSE(ui.prompter.shown.empty());
  const testsupport::ShownMessage& box = ui.prompter.shown.back();
  EXPECT_EQ(box.title, QStringLiteral("Bramlo"));
  EXPECT_FALSE(box.text.isEmpty());
  // The log holds the text of the shown box, followed straight after by the FTP error number in
  // parentheses.
  EXPECT_EQ(downloadLog(), QStringLiteral("The orders could not be listed: ") + box.text +
                               QStringLiteral("(%1)").arg(form->orderFtp().lastErrorNumber()));
  EXPECT_FALSE(downloadEnabled());
  // Refresh stays usable, so the user can try again.
  EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("Command2"))->isEnabled());
}

TEST_F(OrderIntakeTest, LookUpFailureStopsTheListingWithTheEngineError) {
  server.writeFile("updates/old.mdb", "x");
  server.writeFile(std::string(kSalespersonFile) + ".rmt", kSalespersonOrders);
  start();
  ASSERT_TRUE(downloadEnabled());
  // Moving the distributor database away makes the look-ups of the next refresh fail.
  fs::rename(install.serverPath().toStdString() + "/mervod.mdb",
             install.serverPath().toStdString() + "/moved.mdb");
  ui.prompter.shown.clear();
  form->Command2_Click();

  // One error box. The log keeps only the heading and its blank line.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_TRUE(ui.prompter.shown[0].title.startsWith(QStringLiteral("Error 3")))
      << ui.prompter.shown[0].title.toStdString();
  EXPECT_EQ(downloadLog(), QStringLiteral("Orders to Download ... \r\n\r\n"));
  EXPECT_FALSE(downloadEnabled());
  // The busy bracket is closed: Refresh works again.
  EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("Command2"))->isEnabled());
}

TEST_F(OrderIntakeTest, DownloadStoresFilesSafelyAndYesDeletesOnlyThoseThatArrived) {
  const std::string web = std::string(kSalespersonFile) + ".WEB";
  const std::string lowerWeb = std::string(kCustomerFile) + ".web";
  // Seven bytes when listed; it grows to 14 before the download ("H31~~\r\n" plus "I1,I2\r\n").
  const std::string growing = "000031_1_20120414_170000.rmt";
  const std::string vanishing = "000032_1_20120414_170100.rmt";
  // Refused at listing, so it must be neither fetched nor written anywhere.
  const std::string hostile = "..\\000033_1_20120414_170200.rmt";
  server.writeFile(web, kSalespersonOrders);
  server.writeFile(lowerWeb, kCustomerOrder);
  server.writeFile(growing, "H31~~\r\n");
  server.writeFile(vanishing, "H32~~\r\n");
  server.writeFile(hostile, "hostile");
  server.writeFile("readme.txt", "x");
  // A local copy already exists under this name, and the failed fetch must leave it as it is.
  putOrderFile(growing, "earlier copy");
  start();
  ASSERT_TRUE(downloadEnabled());

  // Between listing and download one file grows (still being written) and
  // one disappears.
  server.writeFile(growing, "H31~~\r\nI1,I2\r\n");
  fs::remove(server.root() / vanishing);
  // No answers are scripted. The deletions checked below show that the question was taken as Yes.
  form->Command3_Click();

  // The upper-case .WEB file is stored under its .rmt name; the lower-case .web file keeps its
  // name.
  EXPECT_EQ(readFile(downloadFolder() / (std::string(kSalespersonFile) + ".rmt")), kSalespersonOrders);
  EXPECT_EQ(readFile(downloadFolder() / lowerWeb), kCustomerOrder);
  // The fetch of the grown file failed, its earlier copy is untouched, and no partial file is left
  // beside it.
  EXPECT_EQ(readFile(downloadFolder() / growing), "earlier copy");
  EXPECT_FALSE(fs::exists(downloadFolder() / vanishing));
  std::vector<std::string> local;
  for (const auto& e : fs::directory_iterator(downloadFolder())) local.push_back(e.path().filename());
  std::sort(local.begin(), local.end());
  std::vector<std::string> expectedLocal = {std::string(kSalespersonFile) + ".rmt", lowerWeb, growing};
  std::sort(expectedLocal.begin(), expectedLocal.end());
  EXPECT_EQ(local, expectedLocal);
  // Nothing appeared beside the download folder, so the refused name did not land in the
  // installation folder.
  std::vector<std::string> installation;
  for (const auto& e : fs::directory_iterator(downloadFolder().parent_path())) {
    installation.push_back(e.path().filename());
  }
  std::sort(installation.begin(), installation.end());
  EXPECT_EQ(installation, (std::vector<std::string>{"download", "server", "work"}));

  const auto failures = shown(QStringLiteral("Bramlo"));
  // Two failure boxes: the 550 reply for the file that vanished, and the size mismatch for the
  // grown file, 14 against 7.
  ASSERT_EQ(failures.size(), 2u);
  const QString failureTexts = failures[0].text + '|' + failures[1].text;
  EXPECT_TRUE(failureTexts.contains(QStringLiteral("(550)"))) << failureTexts.toStdString();
  EXPECT_TRUE(failureTexts.contains(QStringLiteral("14 bytes received where the listing gave 7")))
      << failureTexts.toStdString();
  const auto question = shown(QStringLiteral("Web Orders Downloaded"));
  ASSERT_EQ(question.size(), 1u);
  // The question adds how many files stayed on the server.
  EXPECT_EQ(question[0].text, QStringLiteral("Download complete.  OK to delete web files?\r\n\r\n"
                                             "2 files were not downloaded and will stay on the server."));
  EXPECT_EQ(question[0].buttons, ui::Buttons::YesNo);

  // Two deletions, the files that arrived. The grown, refused and non-order files stay.
  EXPECT_EQ(downloadLog(), QStringLiteral("Deleting orders ... please wait\r\n\r\n\r\nEnd of Delete (2)"));
  EXPECT_FALSE(server.exists(web));
  EXPECT_FALSE(server.exists(lowerWeb));
  EXPECT_TRUE(server.exists(growing));
  EXPECT_TRUE(server.exists(hostile));
  EXPECT_TRUE(server.exists("readme.txt"));
  EXPECT_FALSE(downloadEnabled());
}

TEST_F(OrderIntakeTest, AnsweringNoKeepsTheFilesOnTheServerForTheNextListing) {
  server.writeFile(std::string(kSalespersonFile) + ".rmt", kSalespersonOrders);
  server.writeFile(std::string(kCustomerFile) + ".rmt", kCustomerOrder);
  start();
  const QString listed = downloadLog();
  // One No for each of the two downloads in this test.
  ui.prompter.answers = {ui::Answer::No, ui::Answer::No};
  form->Command3_Click();

  const QStringList log = lines(downloadLog());
  // Seven lines: the heading, two blanks, one name per file, a blank and the count.
  ASSERT_EQ(log.size(), 7);
  EXPECT_EQ(log.mid(0, 3), (QStringList{"Downloading Orders ... ", "", ""}));
  // The two names are sorted, so their order is not relied on.
  QStringList names = log.mid(3, 2);
  names.sort();
  EXPECT_EQ(names, (QStringList{QString(kSalespersonFile) + ".rmt", QString(kCustomerFile) + ".rmt"}));
  EXPECT_EQ(log.mid(5), (QStringList{"", "End of download (2)"}));
  // Every file arrived, so the question has no sentence about files left behind.
  EXPECT_EQ(shown(QStringLiteral("Web Orders Downloaded"))[0].text,
            QStringLiteral("Download complete.  OK to delete web files?"));
  EXPECT_TRUE(server.exists(std::string(kSalespersonFile) + ".rmt"));

  // The next listing shows them again and the next download fetches them
  // again, to the same names.
  form->Command2_Click();
  // Nothing was deleted, so the listing matches the one at startup.
  EXPECT_EQ(downloadLog(), listed);
  form->Command3_Click();
  // The second download writes over the same local names.
  EXPECT_EQ(readFile(downloadFolder() / (std::string(kCustomerFile) + ".rmt")), kCustomerOrder);
  EXPECT_TRUE(server.exists(std::string(kCustomerFile) + ".rmt"));
}

// The road of one order file: listed at startup, downloaded, deleted on
// Yes, reported on opening "Orders to Process", printed.
TEST_F(OrderIntakeTest, OrderFilesTravelFromTheServerToThePrintedReport) {
  server.writeFile(std::string(kSalespersonFile) + ".WEB", kSalespersonOrders);
  server.writeFile(std::string(kCustomerFile) + ".rmt", kCustomerOrder);
  start();
  // No answers are scripted, and the .WEB file is gone afterward.
  form->Command3_Click();
  EXPECT_FALSE(server.exists(std::string(kSalespersonFile) + ".WEB"));

  openProcessTab();
  // Opening the tab builds the report from the downloaded files, the .WEB one under its .rmt name.
  EXPECT_EQ(processLog(), kExampleReport);
  // The files stay: a second pass gives the same report.
  openProcessTab();
  EXPECT_EQ(processLog(), kExampleReport);

  // Command5 prints the report in Arial, then Command4 prints the download log in Times New Roman.
  // The jobs are recorded in call order.
  form->Command5_Click();
  form->Command4_Click();
  ASSERT_EQ(ui.printer.jobs.size(), 2u);
  EXPECT_EQ(ui.printer.jobs[0].text, kExampleReport);
  EXPECT_EQ(ui.printer.jobs[0].family, QStringLiteral("Arial"));
  EXPECT_EQ(ui.printer.jobs[1].text, downloadLog());
  EXPECT_EQ(ui.printer.jobs[1].family, QStringLiteral("Times New Roman"));
}

TEST_F(OrderIntakeTest, ReportCoversHeaderlessFilesBlankCommentsCommasAndUnknownSenders) {
  // A header's customer number shows as written; a comma ends the header.
  putOrderFile("000007_0_20120501_080000.rmt",
               "H001234~A~Rush, today\r\nI1\r\nH055~B~   \r\nI1\r\nH999~C~Caf\xe9 au lait\r\n");
  // Upper-case .RMT is read. This file has no header, so its entries count under an empty order
  // line.
  putOrderFile("000008_0_20120501_090000.RMT", "I1,I2\r\n#NULL#,,\r\nI3\r\n");
  // A customer file whose header has a blank comment; the count of 2 follows with nothing before
  // it.
  putOrderFile("000055_1_20120501_100000.rmt", "I0\r\nH55~~   \r\nI1\r\n\"I2\"\r\n");
  // Kind 3 is also a customer file. Sender 77 is unknown, and the report shows the last header's
  // comment, trimmed, with its two entries.
  putOrderFile("000077_3_20120501_110000.rmt", "H77~x~first\r\nI1\r\nH77~x~ last \r\nI1,I2\r\n");
  // Lower-case .web files are left out of the report.
  putOrderFile("000056_1_20120501_120000.web", "H56~~\r\n");
  // An .rmt name that does not follow the layout is listed as not an order file.
  putOrderFile("readme.rmt", "H1~~\r\n");
  start();
  openProcessTab();
  EXPECT_EQ(processLog().toStdString(),
            QString::fromUtf8(
                "Orders received from Salesperson: 7 JOHN SMITH  Date: 05-01-2012  Time: 08:00:00\r\n"
                "\r\n"
                "  001234 ACME GROCERY  Total Line Items: 2\r\n"
                "    Rush\r\n"
                "\r\n"
                "  055 CAF\xc3\x89 DU NORD  Total Line Items: 1\r\n"
                "  999 ERROR - Undefined Customer  Total Line Items: 0\r\n"
                "    Caf\xc3\xa9 au lait\r\n"
                "\r\n"
                "\r\n"
                "Total Salesperson Orders Received: 3\r\n"
                "\r\n"
                "Orders received from Salesperson: ERROR - Undefined Salesperson  Date: 05-01-2012  "
                "Time: 09:00:00\r\n"
                "\r\n"
                "  Total Line Items: 3\r\n"
                "\r\n"
                "Total Salesperson Orders Received: 0\r\n"
                "\r\n"
                "Order received from Customer: 55 CAF\xc3\x89 DU NORD  Date: 05-01-2012  Time: 10:00:00\r\n"
                "    Total Line Items: 2\r\n"
                "Order received from Customer: ERROR - Undefined Customer  Date: 05-01-2012  "
                "Time: 11:00:00\r\n"
                "  last  Total Line Items: 2\r\n"
                "Not an order file: readme.rmt\r\n"
                "\r\n"
                "\r\n"
                "End of Orders")
                .toStdString());
}

// A header's customer number is read as a number the way the look-up
// compares it; only text that holds no number stops the report.
TEST_F(OrderIntakeTest, HeaderCustomerNumbersAreReadAsNumbers) {
  // 1234.0, +1234 and 1234 with spaces around it all match customer 1234 and are shown as written.
  // -0, 1234.5 and 99999999999 find no customer, yet none of them stops the report.
  putOrderFile("000007_0_20120501_080000.rmt",
               "H1234.0~A~\r\nH+1234~A~\r\nH 1234 ~A~\r\nH-0~A~\r\nH1234.5~A~\r\nH99999999999~A~\r\n");
  start();
  openProcessTab();
  // No error box, since every header held a number.
  EXPECT_TRUE(ui.prompter.shown.empty());
  EXPECT_EQ(processLog(),
            QStringLiteral("Orders received from Salesperson: 7 JOHN SMITH  Date: 05-01-2012  Time: 08:00:00\r\n"
                           "\r\n"
                           "  1234.0 ACME GROCERY  Total Line Items: 0\r\n"
                           "  +1234 ACME GROCERY  Total Line Items: 0\r\n"
                           "   1234  ACME GROCERY  Total Line Items: 0\r\n"
                           "  -0 ERROR - Undefined Customer  Total Line Items: 0\r\n"
                           "  1234.5 ERROR - Undefined Customer  Total Line Items: 0\r\n"
                           "  99999999999 ERROR - Undefined Customer  Total Line Items: 0\r\n"
                           "\r\n"
                           "Total Salesperson Orders Received: 6\r\n"
                           "\r\n"
                           "\r\n"
                           "End of Orders"));
}

// Startup (options and salesperson list), the listing's look-ups and the
// report pass only read the live database: they leave it, and a journal
// that an interrupted write of another program left beside it, as they
// were. A write-mode open would roll the journal back and delete it.
TEST_F(OrderIntakeTest, ReadingLeavesTheLiveDatabaseAndItsJournalAlone) {
  const std::string database = distributorPath();
  const std::string journal = jet::journalPathFor(database);
  {
    const std::string bytes = readFile(database);
    constexpr size_t kPage = 4096;  // Jet4
    // A journal sized to the file's page count, holding a copy of page 1 as it is now. It is
    // written synced, so it is on disk before the window starts.
    jet::PageJournal planted(database, kPage, static_cast<uint32_t>(bytes.size() / kPage));
    planted.add(1, std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + kPage, kPage));
    planted.writeOut(jet::Durability::Synced);
  }
  const std::string databaseBefore = readFile(database);
  const std::string journalBefore = readFile(journal);
  // The planted journal must have content, or the final check proves nothing.
  ASSERT_FALSE(journalBefore.empty());
  server.writeFile(std::string(kSalespersonFile) + ".rmt", kSalespersonOrders);
  // The salesperson file sits on the server for the listing's look-ups; the customer file is
  // already local for the report.
  putOrderFile(std::string(kCustomerFile) + ".rmt", kCustomerOrder);

  start();
  ASSERT_TRUE(downloadEnabled());
  EXPECT_TRUE(downloadLog().contains(QStringLiteral("JOHN SMITH")));
  openProcessTab();
  EXPECT_TRUE(processLog().contains(QStringLiteral("MAIN ST DELI"))) << processLog().toStdString();
  // Byte for byte unchanged: the database and the journal both.
  EXPECT_EQ(readFile(database), databaseBefore);
  EXPECT_EQ(readFile(journal), journalBefore);
}

TEST_F(OrderIntakeTest, EmptyDownloadFolderHasNoOrders) {
  // Only a .web file is local, and the report does not take .web files.
  putOrderFile("000007_0_20120501_080000.web", "H1~~");
  start();
  openProcessTab();
  EXPECT_EQ(processLog(), QStringLiteral("No orders to process."));
}

TEST_F(OrderIntakeTest, AnErrorStopsThePassKeepsThePartialReportAndTheNextPassStartsClean) {
  struct Case {
    const char* content;
    const char* title;
  };
  // Each case is a bad second file: a header without separators, a header with no number, and a
  // number with a letter in it.
  const Case cases[] = {
      {"H1234~A~ok\r\nHmissing separator\r\n", "Error 9"},
      {"H1234~A~ok\r\nH~A~no number\r\n", "Error 13"},
      {"H12x4~A~\r\n", "Error 13"},
  };
  putOrderFile(std::string(kSalespersonFile) + ".rmt", kSalespersonOrders);
  start();
  // The report text for the salesperson file alone, everything before the customer section.
  const QString firstFile = kExampleReport.left(kExampleReport.indexOf(QStringLiteral("Order received")));
  for (const Case& c : cases) {
    // File 000008 is reported after 000007, so the partial report starts with the first file's
    // full section.
    putOrderFile(std::string("000008_0_20120415_080000.rmt"), c.content);
    ui.prompter.shown.clear();
    openProcessTab();
    ASSERT_EQ(ui.prompter.shown.size(), 1u) << c.content;
    EXPECT_EQ(ui.prompter.shown[0].title, QLatin1String(c.title)) << c.content;
    // The bad file's heading is written before the error stops the pass, and no end line follows.
    EXPECT_TRUE(processLog().startsWith(firstFile + QStringLiteral(
                                                        "Orders received from Salesperson: ERROR - "
                                                        "Undefined Salesperson  Date: 04-15-2012  "
                                                        "Time: 08:00:00\r\n\r\n")))
        << processLog().toStdString();
    EXPECT_FALSE(processLog().contains(QStringLiteral("End of Orders")));
  }

  // With the bad file gone, the next pass starts from an empty log and ends normally.
  fs::remove(downloadFolder() / "000008_0_20120415_080000.rmt");
  ui.prompter.shown.clear();
  openProcessTab();
  EXPECT_TRUE(ui.prompter.shown.empty());
  EXPECT_EQ(processLog(), firstFile + QStringLiteral("\r\nEnd of Orders"));

  // A distributor database that cannot be opened stops the pass before any
  // text is written.
  fs::rename(install.serverPath().toStdString() + "/mervod.mdb",
             install.serverPath().toStdString() + "/moved.mdb");
  // The previous pass showed nothing, so the count needs no clearing here.
  openProcessTab();
  EXPECT_EQ(processLog(), QString());
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_TRUE(ui.prompter.shown[0].title.startsWith(QStringLiteral("Error 3")))
      << ui.prompter.shown[0].title.toStdString();

  // So does a download folder that is gone.
  fs::remove_all(downloadFolder());
  ui.prompter.shown.clear();
  openProcessTab();
  EXPECT_EQ(processLog(), QString());
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Error 76"));
}

}  // namespace
}  // namespace intake

namespace intake {
namespace {

// Downloads from an order server on a slow line: 60,000 bytes at 20,000
// bytes a second take about three seconds.
class SlowDownloadTest : public OrderIntakeTest {
 protected:
  // 60000 bytes take about three seconds at the server's throttle of 20000 bytes a second.
  static constexpr size_t kOrderBytes = 60000;

  SlowDownloadTest() {
    auto db = jet::dao::DBEngine::OpenDatabase(distributorPath());
    // Points option 1100 at the slow server, so startup lists and downloads from it instead of the
    // fixture's server.
    db->Execute("UPDATE Options_Other SET Option_Value = ? WHERE ID_Number = 1100",
                {Value::text(slow.host())});
    db->Close();
    // Item lines are added after the customer order until there are enough bytes, then the text is
    // cut to exactly 60000.
    std::string content = kCustomerOrder;
    while (content.size() < kOrderBytes) content += "I1,I2,I3,I4,I5,I6,I7,I8,I9\r\n";
    content.resize(kOrderBytes);
    slow.writeFile(orderName(), content);
  }

  static std::string orderName() { return std::string(kCustomerFile) + ".rmt"; }
  // Label5 is the progress line.
  QLabel* progressLine() { return form->findChild<QLabel*>(QStringLiteral("Label5")); }
  std::vector<std::string> downloadedNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(downloadFolder())) names.push_back(e.path().filename());
    return names;
  }

  // Same login as the fixture's server, started with a throttle argument.
  testsupport::FtpTestServer slow{{"D0042", "orders-pw", {}, {"--throttle", "20000"}}};
};

// The window keeps handling events while a download runs (a timer fires),
// and the progress line shows the download and moves.
TEST_F(SlowDownloadTest, ProgressShowsAndTheWindowKeepsPaintingDuringADownload) {
  start();
  ASSERT_TRUE(downloadEnabled());
  QStringList seen;
  QTimer sampler;
  // Every 100 ms the timer records the progress text, or "hidden". Samples arrive only while the
  // download lets events run.
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    seen << (progressLine()->isHidden() ? QStringLiteral("hidden") : progressLine()->text());
  });
  sampler.start(100);
  // No to the delete question.
  ui.prompter.answers = {ui::Answer::No};
  form->Command3_Click();
  sampler.stop();

  // At least three samples over a download of about three seconds, and the line is never hidden.
  // One sample must show 1 to 99 percent with its byte count, for example "45% (27000/60000)".
  EXPECT_GE(seen.size(), 3) << seen.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(seen.contains(QStringLiteral("hidden"))) << seen.join(QLatin1Char('|')).toStdString();
  // The line showed the download part way through.
  EXPECT_FALSE(seen.filter(QRegularExpression(QStringLiteral("^[1-9][0-9]?% \\(\\d+/60000\\)$"))).isEmpty())
      << seen.join(QLatin1Char('|')).toStdString();
  // Afterward the line is hidden but keeps its last text, at 100%.
  EXPECT_TRUE(progressLine()->isHidden());
  EXPECT_EQ(progressLine()->text(), QStringLiteral("100% (60000/60000)"));
  EXPECT_EQ(readFile(downloadFolder() / orderName()).size(), kOrderBytes);
}

// Closing the window during a download asks first. Yes stops it: no file,
// partial or whole, stays in the download folder, no delete question is
// asked and the order stays on the server; then the window closes. No lets
// the download finish.
TEST_F(SlowDownloadTest, ClosingDuringADownloadAsksAndStoppingKeepsNothing) {
  for (const ui::Answer answer : {ui::Answer::Yes, ui::Answer::No}) {
    SCOPED_TRACE(answer == ui::Answer::Yes ? "stop" : "go on");
    ui.prompter.shown.clear();
    // Each pass builds a new window, replacing the one the previous pass used.
    start();
    ASSERT_TRUE(downloadEnabled());
    // The first answer goes to the close question, the second to the delete question if it comes.
    ui.prompter.answers = {answer, ui::Answer::No};
    // Closes half a second in, well inside the three-second download.
    QTimer::singleShot(500, form.get(), [this] { form->close(); });
    form->Command3_Click();
    // Lets a close that is still queued after the download returns take effect before the checks.
    QCoreApplication::processEvents();

    ASSERT_FALSE(ui.prompter.shown.empty());
    EXPECT_TRUE(ui.prompter.shown[0].text.startsWith(
        QStringLiteral("A file transfer is running. Stop it and close Bramlo?")));
    EXPECT_EQ(ui.prompter.shown[0].buttons, ui::Buttons::YesNo);
    // Either way the order stays on the server: the download was stopped, or the delete question
    // got No.
    EXPECT_TRUE(slow.exists(orderName()));
    if (answer == ui::Answer::Yes) {
      EXPECT_EQ(downloadedNames(), std::vector<std::string>{});
      EXPECT_TRUE(shown(QStringLiteral("Web Orders Downloaded")).empty());
      // The close question has the Bramlo title too, so one box means no failure box was shown.
      EXPECT_EQ(shown(QStringLiteral("Bramlo")).size(), 1u);  // the question only
      EXPECT_TRUE(downloadLog().endsWith(QStringLiteral("\r\n\r\nDownload stopped.")));
      // A window that closed has dropped its connection.
      EXPECT_FALSE(form->orderFtp().isConnected()) << "the window did not close";
    } else {
      EXPECT_EQ(downloadedNames(), std::vector<std::string>{orderName()});
      EXPECT_EQ(shown(QStringLiteral("Web Orders Downloaded")).size(), 1u);
      EXPECT_TRUE(form->orderFtp().isConnected());
      // Leaves the download folder empty again.
      fs::remove(downloadFolder() / orderName());
    }
  }
}

}  // namespace
}  // namespace intake
