/*
 * Tests the customer upload and setup menu of the main window against an FTP test server. Uploads
 * send custUpdate.mdb as a numbered custUpdateNew file and record the counter in Options_Other row
 * 1128 and in settings. They remove older numbered databases, send pending setup files, and must
 * not touch the counter or the server on refusal or failure. The fixture writes an installation, a
 * local custUpdate.mdb and a remote setup file of another customer. Tests change files before
 * start() creates and loads the form. pagesChangedOutsideOptions compares raw page images to prove
 * the counter write touched only Options_Other pages.
 */
#include "customer/customer_upload.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "customer/window_customer.h"
#include "customer_files.h"
#include "installation.h"
#include "jet/dao.h"
#include "readback.h"
#include "support/ftp_server.h"
#include "support/scripted_ui.h"

namespace customer {
namespace {

namespace fs = std::filesystem;
using customertest::bytesOf;
using jet::Value;

// Reads four bytes at `at` as a little-endian 32-bit number: byte 3 is shifted in first, so bytes
// 01 00 00 00 give 1.
uint32_t le32(const std::string& image, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(image[at + static_cast<size_t>(i)]);
  return v;
}

// The pages of mervod.mdb a write changed that do not belong to
// Options_Other: its table definition, its data pages and its index pages
// name their table's definition page at offset 4 (the definition itself
// names its next page there, so it is recognised by its number).
std::vector<uint32_t> pagesChangedOutsideOptions(const std::string& path, const std::string& before) {
  const std::string after = bytesOf(path);
  auto db = jet::Database::open(path, true);
  // Pages are 2048 bytes in Jet3 files and 4096 bytes otherwise.
  const size_t pageSize = db->format() == jet::Format::Jet3 ? 2048 : 4096;
  uint32_t definition = 0;
  jet::Table& catalog = db->table("MSysObjects");
  for (auto rows = catalog.scan(); rows->next();) {
    const jet::Row& row = rows->row();
    if (row[static_cast<size_t>(catalog.columnIndex("Name"))] == Value::text("Options_Other")) {
      // The low 24 bits of Options_Other's Id in MSysObjects are taken as its definition page
      // number.
      definition = static_cast<uint32_t>(row[static_cast<size_t>(catalog.columnIndex("Id"))].asLong()) & 0xFFFFFF;
    }
  }
  std::vector<uint32_t> outside;
  // Runs over the longer image, so pages the write appended are checked too.
  for (size_t page = 0; page * pageSize < std::max(before.size(), after.size()); ++page) {
    const size_t at = page * pageSize;
    // A page that lies wholly inside the old image and is unchanged is skipped; pages past the old
    // end are always compared.
    if (at + pageSize <= before.size() && before.compare(at, pageSize, after, at, pageSize) == 0) continue;
    const uint8_t type = static_cast<uint8_t>(after[at]);
    // A changed page counts as Options_Other's if it is the definition page, or if its type byte
    // is 0x01, 0x03 or 0x04 and offset 4 names the definition page.
    const bool ofOptions = page == definition || ((type == 0x01 || type == 0x03 || type == 0x04) &&
                                                  le32(after, at + 4) == definition);
    if (!ofOptions) outside.push_back(static_cast<uint32_t>(page));
  }
  return outside;
}

class CustomerUploadTest : public ::testing::Test {
 protected:
  // FailingUploadTest passes extra server options through here; the credentials match those
  // written into the installation.
  explicit CustomerUploadTest(std::vector<std::string> serverOptions = {})
      : server({"D0042", "orders-pw", {}, std::move(serverOptions)}) {
    install.writeStandard(server.host(), "D0042", "orders-pw");
    // The local file is 70003 bytes; each upload test compares the remote copy with it byte for
    // byte.
    std::ofstream(serverFile("custUpdate.mdb"), std::ios::binary) << std::string(70000, 'c') << "end";
    // This setup file belongs to another customer and must stay in the remote folder through every
    // upload.
    server.writeFile("updates/customer/C000009.txt", "setup of another customer\r\n");
  }

  void start() {
    form = std::make_unique<mainwindow::ftpForm>(ui.services());
    wiring = std::make_unique<WindowCustomer>(*form);
    form->Form_Load();
    // ASSERT in a void helper only returns from start(); the calling test goes on with a
    // disconnected form.
    ASSERT_TRUE(form->orderFtp().isConnected());
    // Clearing drops messages from loading, so tests count only prompts from their own actions.
    ui.prompter.shown.clear();
  }
  void upload() { form->findChild<QAction*>(QStringLiteral("mnuUpC"))->trigger(); }

  // serverFile paths point into the installation's server folder, where both mervod.mdb and
  // custUpdate.mdb live.
  std::string serverFile(const std::string& name) const { return (install.serverPath() + "/").toStdString() + name; }
  std::string distributor() const { return serverFile("mervod.mdb"); }
  void setCounter(const char* value) {
    auto db = jet::dao::DBEngine::OpenDatabase(distributor());
    db->Execute("INSERT INTO Options_Other VALUES (1128, 'Customer App Update Counter', ?)", {Value::text(value)});
    db->Close();
  }
  std::vector<readback::CsvRow> counterRows() {
    auto rows = readback::engineExport(distributor(), "Options_Other");
    std::vector<readback::CsvRow> found;
    for (const auto& r : rows) {
      if (r[0] == "1128") found.push_back(r);
    }
    return found;
  }
  // Older numbered files, an unrelated database and a folder named like one.
  void putOlderFiles() {
    server.writeFile("updates/customer/custUpdateNew00007.mdb", "seven");
    server.writeFile("updates/customer/custUpdateNew00008.mdb", "eight");
    server.writeFile("updates/customer/other.mdb", "other");
    server.writeFile("updates/customer/archive.mdb/keep.txt", "kept");
  }
  // Names in the remote folder, folders with a trailing "/".
  std::vector<std::string> remoteFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(server.root() / "updates" / "customer")) {
      names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  QString question(const char* version) const {
    return QStringLiteral("Upload Customer Update File to your web server.\r\n\r\nFile Name: custUpdate.mdb  Ver: ") +
           QLatin1String(version) + QStringLiteral("\r\n\r\nOK to proceed ?");
  }

  testsupport::Installation install;
  testsupport::FtpTestServer server;
  testsupport::ScriptedServices ui;
  std::unique_ptr<mainwindow::ftpForm> form;
  std::unique_ptr<WindowCustomer> wiring;
};

// With no counter row the question shows version 00000, the file goes up as number 1 padded to
// five digits, and a new row 1128 with value 1 is written.
TEST_F(CustomerUploadTest, FirstUploadIsNumberOneAndCreatesTheCounterRow) {
  start();
  const std::string before = bytesOf(distributor());
  upload();

  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, question("00000"));
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Upload Customer File"));
  EXPECT_EQ(server.readFile("updates/customer/custUpdateNew00001.mdb"), bytesOf(serverFile("custUpdate.mdb")));
  EXPECT_EQ(remoteFolder(), (std::vector<std::string>{"C000009.txt", "custUpdateNew00001.mdb"}));
  EXPECT_EQ(form->downloadLog().text(),
            QStringLiteral("Uploading Customer Update File ... please wait\r\nCustomer Update Upload Complete"));
  EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("Label5"))->isHidden());
  EXPECT_EQ(form->settings().customerUpdateCounter, 1);
  EXPECT_EQ(counterRows(), (std::vector<readback::CsvRow>{{"1128", "Customer App Update Counter", "1"}}));
  EXPECT_EQ(pagesChangedOutsideOptions(distributor(), before), std::vector<uint32_t>{});
  readback::expectReadersAgree(distributor(), "Options_Other");
  readback::expectReadersAgree(distributor(), "salesman");
}

// From 99999 the next number is 100000, so the name grows to six digits. Older .mdb files are
// deleted, including other.mdb; the folder archive.mdb/ and its contents stay.
TEST_F(CustomerUploadTest, OlderDatabasesGoOnlyOnceTheSixDigitNumberIsUp) {
  setCounter("99999");
  putOlderFiles();
  start();
  const std::string before = bytesOf(distributor());
  upload();

  EXPECT_EQ(ui.prompter.shown.at(0).text, question("99999"));
  EXPECT_EQ(remoteFolder(), (std::vector<std::string>{"C000009.txt", "archive.mdb/", "custUpdateNew100000.mdb"}));
  EXPECT_EQ(server.readFile("updates/customer/archive.mdb/keep.txt"), "kept");
  EXPECT_EQ(counterRows(), (std::vector<readback::CsvRow>{{"1128", "Customer App Update Counter", "100000"}}));
  EXPECT_EQ(pagesChangedOutsideOptions(distributor(), before), std::vector<uint32_t>{});
  readback::expectReadersAgree(distributor(), "Options_Other");
}

TEST_F(CustomerUploadTest, AnsweringNoLeavesServerAndCounterAsTheyWere) {
  setCounter("41");
  putOlderFiles();
  start();
  const std::vector<std::string> remoteBefore = remoteFolder();
  const std::string before = bytesOf(distributor());
  // A scripted No to the question stops the upload before anything on the server or in mervod.mdb
  // changes.
  ui.prompter.answers = {ui::Answer::No};
  upload();

  EXPECT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(remoteFolder(), remoteBefore);
  EXPECT_EQ(bytesOf(distributor()), before);
  EXPECT_EQ(form->settings().customerUpdateCounter, 41);
}

TEST_F(CustomerUploadTest, WithoutTheDatabaseNothingIsSent) {
  // Without custUpdate.mdb only the not-found message is shown, and the local setup file
  // C000042.txt is not sent.
  fs::remove(serverFile("custUpdate.mdb"));
  std::ofstream(serverFile("C000042.txt")) << "x~ ~ ~ ~ \r\n";
  start();
  const std::vector<std::string> remoteBefore = remoteFolder();
  upload();
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, QStringLiteral("No Customer Update File Was Found"));
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Customer Update"));
  EXPECT_EQ(remoteFolder(), remoteBefore);
  EXPECT_TRUE(fs::exists(serverFile("C000042.txt")));
}

TEST_F(CustomerUploadTest, ASetupFileThatFailsStaysAndTheNextOneGoesUp) {
  // A folder in the way of the name the first file goes up under (safe
  // replace sends NAME.part first) makes its upload fail.
  server.writeFile("updates/customer/C000001.txt.part/inside", "x");
  std::ofstream(serverFile("C000001.txt"), std::ios::binary) << "First~1 Main St~Troy~NY~12180\r\n";
  std::ofstream(serverFile("C000002.txt"), std::ios::binary) << "Second~2 Elm St~Troy~NY~12180\r\n";
  start();
  ui.prompter.answers = {ui::Answer::No};
  upload();

  // Three messages: an error for C000001 ending in ')', the setup completion message, then the
  // upload question, which is answered No.
  ASSERT_EQ(ui.prompter.shown.size(), 3u);
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Bramlo"));
  EXPECT_TRUE(ui.prompter.shown[0].text.endsWith(QLatin1Char(')'))) << ui.prompter.shown[0].text.toStdString();
  EXPECT_EQ(ui.prompter.shown[1].text, QStringLiteral("Customer Setup Files Upload Complete."));
  EXPECT_EQ(ui.prompter.shown[1].title, QStringLiteral("Setup Files"));
  EXPECT_EQ(ui.prompter.shown[2].title, QStringLiteral("Upload Customer File"));
  EXPECT_TRUE(fs::exists(serverFile("C000001.txt")));
  // The second setup file is deleted locally only once it has gone up; the failed first one stays.
  EXPECT_FALSE(fs::exists(serverFile("C000002.txt")));
  EXPECT_EQ(server.readFile("updates/customer/C000002.txt"), "Second~2 Elm St~Troy~NY~12180\r\n");
}

TEST_F(CustomerUploadTest, MenuItemsOpenTheirDialogsOrSayWhyNot) {
  start();
  // Returns the objectName of the modal dialog the menu item opened, or an empty string when none
  // opened.
  const auto trigger = [this](const char* item) {
    QString opened;
    // Fires inside the dialog's event loop; gone with this call when no
    // dialog opened.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        opened = dialog->objectName();
        dialog->accept();
      }
    });
    // A zero-delay timer fires only once an event loop runs, which is the dialog's modal loop when
    // one opens.
    closer.start(0);
    form->findChild<QAction*>(QLatin1String(item))->trigger();
    return opened;
  };
  // Without a category table the builder cannot open, and says why.
  EXPECT_EQ(trigger("mnuCCreate"), QString());
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Error 3078"));

  auto db = jet::dao::DBEngine::OpenDatabase(distributor());
  db->Execute("CREATE TABLE Sales_Categories (sales_category SHORT, category_desc TEXT(30))");
  db->Execute("CREATE TABLE Customer (c_number LONG, c_name TEXT(40), c_address TEXT(40), c_city TEXT(25), "
              "c_state TEXT(2), c_zip TEXT(10))");
  db->Close();
  EXPECT_EQ(trigger("mnuCCreate"), QStringLiteral("custUpdate"));
  EXPECT_EQ(trigger("mnuCSetup"), QStringLiteral("C_CreateSetup"));
  // Once the tables exist, both dialogs open without adding any message to the prompter.
  EXPECT_EQ(ui.prompter.shown.size(), 1u);
}

// A server that loses the last byte of every stored file: the upload's
// check finds it and the upload fails.
class FailingUploadTest : public CustomerUploadTest {
 protected:
  // --lose-last-byte makes the server store every file one byte short, so the upload's check
  // fails.
  FailingUploadTest() : CustomerUploadTest({"--lose-last-byte"}) {}
};

TEST_F(FailingUploadTest, AFailedUploadDeletesNothingAndKeepsTheCounter) {
  setCounter("41");
  putOlderFiles();
  start();
  const std::vector<std::string> remoteBefore = remoteFolder();
  const std::string before = bytesOf(distributor());
  upload();

  // Two messages: the upload question, then an error box once the check fails.
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  EXPECT_EQ(ui.prompter.shown[1].title, QStringLiteral("Bramlo"));
  EXPECT_EQ(remoteFolder(), remoteBefore);
  EXPECT_EQ(bytesOf(distributor()), before);
  EXPECT_EQ(form->settings().customerUpdateCounter, 41);
  // Only the first log line appears; the completion line is never written after a failed upload.
  EXPECT_EQ(form->downloadLog().text(), QStringLiteral("Uploading Customer Update File ... please wait"));
}

}  // namespace
}  // namespace customer
