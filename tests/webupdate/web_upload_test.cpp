// The web update uploads on the real window, with two real FTP servers on
// 127.0.0.1: the order server the window logs in to at startup, and the
// hosting server that receives the database.
#include "webupdate/web_upload_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "mainwindow/installation.h"
#include "support/ftp_server.h"
#include "support/pseudo_random.h"
#include "support/scripted_ui.h"

// Log texts in failure messages as text, not as code units.
void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace webupdate {
namespace {

namespace fs = std::filesystem;
using jet::Value;
using testsupport::FtpTestServer;
using testsupport::pseudoRandomBytes;

// Whole log lines and box texts the window is expected to produce; tests compare the log line for
// line against these, so a change of wording in the window has to be made here as well.
const QString kConnecting = QStringLiteral("Connecting to FTP Server ... please wait");
const QString kUploading = QStringLiteral("Uploading Web Update File ... please wait");
const QString kComplete = QStringLiteral("Upload Complete");
const QString kClosed = QStringLiteral("FTP Upload Connection Closed");
const QString kQuestion =
    QStringLiteral("You are about to upload a file to your web server. OK to proceed ?");
const QString kNoFile = QStringLiteral("You must first create an update file from the tools menu.");
// Written to the hosting server before every test, so a test that reads this back afterwards shows
// that the remote database was left as it was.
const char* const kOldRemote = "the web shop's current database";
// The password the hosting server accepts and that bramlo.ini carries by default;
// expectOrderSessionUntouchedAndPasswordHidden searches the log and every shown box for it.
const char* const kHostingPassword = "hosting-pw9";

// The log joins its lines with CRLF, so splitting on "\r\n" lets a test compare it line by line; a
// log holding no CRLF comes back as a single element.
QStringList lines(const QString& text) { return text.split(QStringLiteral("\r\n")); }

// The names are sorted so the comparison does not depend on directory iteration order; a test uses
// this to show nothing but the database sits in the remote folder.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Checks one recorded box: its exact text, the "Upload File" title and the buttons it offered.
void expectUploadBox(const testsupport::ShownMessage& shown, const QString& text, ui::Buttons buttons) {
  EXPECT_EQ(shown.text, text);
  EXPECT_EQ(shown.title, QStringLiteral("Upload File"));
  EXPECT_EQ(shown.buttons, buttons);
}

// What the window showed while a transfer ran.
struct DuringTransfer {
  // Whether the Upload menu item was enabled at that callback.
  bool uploadItemEnabled;
  // Whether Timer1 was running at that callback.
  bool tickRunning;
  // Whether the progress label Label5 was visible at that callback.
  bool progressShown;
};

class WebUploadTest : public ::testing::Test {
 protected:
  // The order server's host, user "D0042" and password go into the installation first, then a
  // hosting server with no launcher options is started, so every test begins with both servers up
  // and bramlo.ini pointing at the hosting one.
  WebUploadTest() {
    install.writeStandard(orderServer.host(), "D0042", "orders-pw");
    startHosting({});
  }

  // (Re)starts the hosting server and points bramlo.ini at it; the
  // distributor's folder holds the web shop's current database.
  void startHosting(std::vector<std::string> launcherOptions) {
    // The old server is destroyed before the new one is built, and the domain, bramlo.ini and the
    // remote file are then all rewritten for the new server's port.
    hosting.reset();
    hosting.emplace(FtpTestServer::Options{"webadmin", kHostingPassword, {}, std::move(launcherOptions)});
    domain = "127.0.0.1:" + std::to_string(hosting->port());
    writeIni(kHostingPassword);
    hosting->writeFile(remotePath(), kOldRemote);
  }
  // Rewrites bramlo.ini with the current domain and the given password; a test passes a different
  // password here to get a refused login.
  void writeIni(const std::string& password) {
    install.writeIni(QByteArray::fromStdString("siteDomain=" + domain + "\nadminUser=webadmin\nadminPassword=" +
                                               password + "\npasswordPrefix=#\n"));
  }
  std::string remotePath() const { return "sites/" + domain + "/database/D0042/mervod_webU.mdb"; }
  // The folder on disk, under the hosting server's root, that holds the remote database.
  fs::path remoteFolder() const { return hosting->root() / fs::path(remotePath()).parent_path(); }

  // Written in binary mode so pseudo-random bytes reach the file in the installation's server
  // folder unchanged.
  void writeLocal(const QString& name, const std::string& content) {
    std::ofstream(fs::path(install.serverPath().toStdString()) / name.toStdString(), std::ios::binary)
        << content;
  }
  void removeLocal(const QString& name) { QFile::remove(install.serverPath() + "/" + name); }

  // The window started on the installation with the uploads plugged in.
  void start() {
    // The wiring is released before the form is replaced, so the old wiring is destroyed while the
    // form it was built on still exists.
    wiring.reset();
    form = std::make_unique<mainwindow::ftpForm>(ui.services());
    wiring = std::make_unique<WindowWebUpload>(*form);
    // Form_Load is the startup that logs in to the order server; the boxes it shows are then
    // cleared so each test counts only the boxes its own actions cause.
    form->Form_Load();
    ui.prompter.shown.clear();
  }

  template <class T>
  T* child(const char* name) {
    // A missing child records a failure naming it and returns nullptr.
    T* found = form->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // True while "Download Orders" is still enabled, meaning no busy state has disabled it since
  // setBusyMarker.
  bool busyMarkerKept() { return child<QPushButton>("Command3")->isEnabled(); }
  // "Download Orders" is enabled only by a listing, and beginBusy disables
  // it: enabled here, it shows afterwards whether the busy state came.
  void setBusyMarker() { child<QPushButton>("Command3")->setEnabled(true); }
  // Wraps the current OnTransfer handler: each callback first records the window state into
  // during, then calls the handler it replaced, captured by value, so the window's own progress
  // display still runs.
  void recordTransfer() {
    auto shown = form->adminFtp().OnTransfer;
    form->adminFtp().OnTransfer = [this, shown] {
      during.push_back({child<QAction>("mnuUpload")->isEnabled(),
                        child<QTimer>("Timer1")->isActive(), !child<QLabel>("Label5")->isHidden()});
      shown();
    };
  }
  // Sets the scripted clock and calls the timer handler directly, so a scheduled check runs at a
  // chosen time without waiting for the real timer.
  void tickAt(QTime time) {
    ui.clock.time.setTime(time);
    form->Timer1_Timer();
  }
  // Opening the upload-time item must tick Check1; the three combos then take hour, minute and
  // AM/PM indexes, where the tests below read armAt(10, 30, 1) as 11:30 PM and armAt(2, 0, 0) as
  // 03:00 AM.
  void armAt(int hourIndex, int minuteIndex, int amPm) {
    child<QAction>("mnuUploadTime")->trigger();
    ASSERT_TRUE(child<QCheckBox>("Check1")->isChecked());
    child<QComboBox>("Combo1")->setCurrentIndex(hourIndex);
    child<QComboBox>("Combo2")->setCurrentIndex(minuteIndex);
    child<QComboBox>("Combo3")->setCurrentIndex(amPm);
  }
  // The schedule counts as armed while Check1 is ticked.
  bool armed() { return child<QCheckBox>("Check1")->isChecked(); }

  // The order-server session is the one startup opened, and neither server
  // nor message nor log ever saw the hosting password in the clear.
  void expectOrderSessionUntouchedAndPasswordHidden(const std::string& password = kHostingPassword) {
    // The order session has to stay connected to the order server's host, and no "sites" folder
    // may appear on the order server, which would mean the database went there.
    EXPECT_TRUE(form->orderFtp().isConnected());
    EXPECT_EQ(form->orderFtp().host, orderServer.host());
    EXPECT_FALSE(fs::exists(orderServer.root() / "sites"));
    // The password is searched for as plain text in the log and in every recorded box.
    const QString secret = QString::fromStdString(password);
    EXPECT_FALSE(form->downloadLog().text().contains(secret)) << form->downloadLog().text().toStdString();
    for (const auto& shown : ui.prompter.shown) EXPECT_FALSE(shown.text.contains(secret)) << shown.text.toStdString();
  }

  testsupport::Installation install;
  // User and password match what the constructor writes into the installation, so startup's login
  // succeeds.
  FtpTestServer orderServer{{"D0042", "orders-pw", {}, {}}};
  // Optional so startHosting can destroy it and build a new one.
  std::optional<FtpTestServer> hosting;
  std::string domain;
  testsupport::ScriptedServices ui;
  std::unique_ptr<mainwindow::ftpForm> form;
  // Declared after form, so it is destroyed before the form.
  std::unique_ptr<WindowWebUpload> wiring;
  // Filled by recordTransfer, one entry per transfer callback.
  std::vector<DuringTransfer> during;
};

// The local database is found whatever the letter case of its name.
class ManualUploadTest : public WebUploadTest, public ::testing::WithParamInterface<const char*> {};

// 700 * 1024 + 3 gives 716803 bytes, an uneven size that appears in the Label5 text checked below.
TEST_P(ManualUploadTest, ReplacesTheRemoteFileByteForByteWithFourLogLines) {
  const std::string database = pseudoRandomBytes(700 * 1024 + 3);
  writeLocal(QLatin1String(GetParam()), database);
  start();
  ASSERT_TRUE(child<QAction>("mnuUpload")->isEnabled());
  // Earlier text is put in the log first; the exact four-line expectation below shows that a
  // manual upload replaces the log instead of appending to it.
  form->downloadLog().setText(QStringLiteral("an earlier listing\r\nof orders"));
  recordTransfer();

  // No answer is scripted here, and the upload still runs.
  child<QAction>("mnuUpload")->trigger();

  // Exactly one box, the question; a successful upload shows nothing more.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  expectUploadBox(ui.prompter.shown[0], kQuestion, ui::Buttons::YesNo);
  EXPECT_EQ(lines(form->downloadLog().text()), (QStringList{kConnecting, kUploading, kComplete, kClosed}));
  // Compared through EXPECT_TRUE, so a mismatch reports true/false instead of printing the binary
  // contents.
  EXPECT_TRUE(hosting->readFile(remotePath()) == database);
  // Only the database stays in the remote folder, with no second file left beside it.
  EXPECT_EQ(namesIn(remoteFolder()), std::vector<std::string>{"mervod_webU.mdb"});

  // Busy while the bytes went, with the progress label shown; afterwards the
  // label is hidden at 100% and the window is idle again.
  ASSERT_FALSE(during.empty());
  // Every callback recorded while bytes moved must show the busy state: menu item off, timer
  // stopped, progress label visible.
  for (const DuringTransfer& d : during) {
    EXPECT_FALSE(d.uploadItemEnabled);
    EXPECT_FALSE(d.tickRunning);
    EXPECT_TRUE(d.progressShown);
  }
  const QString size = QString::number(database.size());
  // For the first parameter this reads "100% (716803/716803)".
  EXPECT_EQ(child<QLabel>("Label5")->text(), QStringLiteral("100% (%1/%1)").arg(size));
  EXPECT_TRUE(child<QLabel>("Label5")->isHidden());
  EXPECT_TRUE(child<QAction>("mnuUpload")->isEnabled());
  EXPECT_TRUE(child<QTimer>("Timer1")->isActive());
  EXPECT_TRUE(form->adminFtp().transferFlag);
  // The hosting session is closed once the upload ends, matching the kClosed log line.
  EXPECT_FALSE(form->adminFtp().isConnected());
  expectOrderSessionUntouchedAndPasswordHidden();
}

// The two values differ only in letter case; the lambda names the cases for the test output.
INSTANTIATE_TEST_SUITE_P(LocalNames, ManualUploadTest,
                         ::testing::Values("mervod_webU.mdb", "MERVOD_WEBU.MDB"),
                         [](const auto& info) { return info.index == 0 ? "AsSpelled" : "OtherCase"; });

TEST_F(WebUploadTest, NoOrAMissingFileChangesNothing) {
  start();
  form->downloadLog().setText(QStringLiteral("orders"));
  // Enabled before the clicks so busyMarkerKept can show afterwards that no busy state was
  // entered.
  setBusyMarker();

  // No database: the message, and no question.
  child<QAction>("mnuUpload")->trigger();
  // With no local database, only the "create an update file" box with OK appears, and no question
  // is asked.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  expectUploadBox(ui.prompter.shown[0], kNoFile, ui::Buttons::Ok);

  // Answering No.
  writeLocal(QStringLiteral("mervod_webU.mdb"), "new");
  // The scripted No answers the question; nothing is then sent, logged or marked busy.
  ui.prompter.answers = {ui::Answer::No};
  child<QAction>("mnuUpload")->trigger();
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  expectUploadBox(ui.prompter.shown[1], kQuestion, ui::Buttons::YesNo);

  EXPECT_EQ(form->downloadLog().text(), QStringLiteral("orders"));
  EXPECT_TRUE(busyMarkerKept());
  EXPECT_FALSE(form->adminFtp().isConnected());
  // The remote file still holds kOldRemote.
  EXPECT_EQ(hosting->readFile(remotePath()), kOldRemote);
  expectOrderSessionUntouchedAndPasswordHidden();
}

TEST_F(WebUploadTest, ScheduledUploadRunsUnattendedAtItsTimeAndDisarms) {
  const std::string database = pseudoRandomBytes(64 * 1024);
  writeLocal(QStringLiteral("mervod_webU.mdb"), database);
  start();
  // Index 10 is hour 11, index 30 is minute 30, index 1 is PM.
  armAt(10, 30, 1);  // 11:30 PM
  form->downloadLog().setText(QStringLiteral("orders"));

  // 10:01 AM and 11:29:59 PM both fall before the armed time, so neither tick may upload or touch
  // the log.
  tickAt(QTime(10, 1));
  tickAt(QTime(23, 29, 59));
  EXPECT_EQ(form->downloadLog().text(), QStringLiteral("orders"));
  EXPECT_EQ(hosting->readFile(remotePath()), kOldRemote);

  // Ticking at 11:30:05 PM, after the armed minute, runs the upload without any box; both the
  // start and the completion lines carry the tick's time, and the start line has two spaces before
  // its dash.
  tickAt(QTime(23, 30, 5));
  EXPECT_EQ(lines(form->downloadLog().text()),
            (QStringList{"11:30:05 PM  - Begin Scheduled Web Upload", kConnecting, kUploading,
                         "11:30:05 PM - Upload Complete", kClosed}));
  EXPECT_TRUE(hosting->readFile(remotePath()) == database);
  EXPECT_FALSE(armed());
  // Disarming also hides the Frame3 group.
  EXPECT_TRUE(child<QGroupBox>("Frame3")->isHidden());
  EXPECT_TRUE(ui.prompter.shown.empty());

  // One-shot: the next tick does nothing.
  const QString log = form->downloadLog().text();
  // Once disarmed, a later tick leaves the log exactly as it was.
  tickAt(QTime(23, 31));
  EXPECT_EQ(form->downloadLog().text(), log);
  expectOrderSessionUntouchedAndPasswordHidden();
}

TEST_F(WebUploadTest, ScheduledUploadWithoutTheFileStaysArmedAndTriesEachTick) {
  writeLocal(QStringLiteral("mervod_webU.mdb"), "new");
  start();
  // 03:00 AM is before every tick below, so each tick is due; the file exists at start and is
  // removed only after arming.
  armAt(2, 0, 0);  // 03:00 AM, already past
  removeLocal(QStringLiteral("mervod_webU.mdb"));
  setBusyMarker();

  // Each failed attempt replaces the log with its own two lines, which the second tick's
  // expectation confirms, and leaves the schedule armed.
  tickAt(QTime(10, 0, 0));
  EXPECT_EQ(lines(form->downloadLog().text()),
            (QStringList{"10:00:00 AM  - Begin Scheduled Web Upload", "Update File Not Found - End Process"}));
  EXPECT_TRUE(armed());
  tickAt(QTime(13, 0, 55));
  EXPECT_EQ(lines(form->downloadLog().text()),
            (QStringList{"01:00:55 PM  - Begin Scheduled Web Upload", "Update File Not Found - End Process"}));
  EXPECT_TRUE(armed());
  EXPECT_TRUE(busyMarkerKept());
  EXPECT_TRUE(ui.prompter.shown.empty());

  // A file with different letter case is found on the next tick; the five lines are begin,
  // connecting, uploading, completion and closed.
  writeLocal(QStringLiteral("Mervod_WebU.mdb"), "new");
  tickAt(QTime(13, 1, 50));
  EXPECT_EQ(lines(form->downloadLog().text()).size(), 5);
  EXPECT_EQ(hosting->readFile(remotePath()), "new");
  EXPECT_FALSE(armed());
}

TEST_F(WebUploadTest, RefusedLoginShowsItsBoxAndTheFailedUpload) {
  // bramlo.ini gets a password the hosting server refuses.
  writeIni("not-the-password");
  writeLocal(QStringLiteral("mervod_webU.mdb"), "new");
  start();

  // Manual: the login's box, then the upload's; the log lacks "Upload
  // Complete".
  child<QAction>("mnuUpload")->trigger();
  // Three boxes: the question, the login's "login incorrect ... (530)" box and the upload's "not
  // connected(530)" box.
  ASSERT_EQ(ui.prompter.shown.size(), 3u);
  EXPECT_EQ(ui.prompter.shown[1].title, QStringLiteral("Bramlo"));
  EXPECT_TRUE(ui.prompter.shown[1].text.startsWith(QStringLiteral("login incorrect")))
      << ui.prompter.shown[1].text.toStdString();
  EXPECT_TRUE(ui.prompter.shown[1].text.endsWith(QStringLiteral("(530)")));
  EXPECT_EQ(ui.prompter.shown[2].text, QStringLiteral("not connected(530)"));
  EXPECT_EQ(ui.prompter.shown[2].title, QStringLiteral("Bramlo"));
  // The log has no completion line between uploading and closed.
  EXPECT_EQ(lines(form->downloadLog().text()), (QStringList{kConnecting, kUploading, kClosed}));

  // Scheduled: the login's box, the upload's failure in the log in place of
  // the completion line, and disarmed all the same.
  armAt(2, 0, 0);
  // Earlier boxes are cleared so only the scheduled run's boxes are counted.
  ui.prompter.shown.clear();
  tickAt(QTime(10, 0, 0));
  // Unattended, only the login's box is shown; the upload's failure text goes to the log in place
  // of the completion line.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_TRUE(ui.prompter.shown[0].text.startsWith(QStringLiteral("login incorrect")));
  EXPECT_EQ(lines(form->downloadLog().text()),
            (QStringList{"10:00:00 AM  - Begin Scheduled Web Upload", kConnecting, kUploading,
                         "not connected(530)", kClosed}));
  EXPECT_FALSE(armed());
  EXPECT_EQ(hosting->readFile(remotePath()), kOldRemote);
  // The wrong password is the one searched for here.
  expectOrderSessionUntouchedAndPasswordHidden("not-the-password");
}

TEST_F(WebUploadTest, ConnectionDroppedMidUploadLeavesTheRemoteFileAndIsLogged) {
  // The hosting server drops the connection after 131072 bytes of a 1 MiB file.
  startHosting({"--drop-after", "131072"});
  writeLocal(QStringLiteral("mervod_webU.mdb"), pseudoRandomBytes(1024 * 1024));
  start();
  armAt(2, 0, 0);

  tickAt(QTime(10, 0, 0));
  const QStringList log = lines(form->downloadLog().text());
  ASSERT_EQ(log.size(), 5) << form->downloadLog().text().toStdString();
  EXPECT_EQ(log.mid(0, 3), (QStringList{"10:00:00 AM  - Begin Scheduled Web Upload", kConnecting, kUploading}));
  // The failure line names the remote path with a leading slash and ends in a bracketed part.
  EXPECT_TRUE(log[3].startsWith(QString::fromStdString("could not upload /" + remotePath())) &&
              log[3].endsWith(QLatin1Char(')')))
      << log[3].toStdString();
  EXPECT_EQ(log[4], kClosed);
  EXPECT_FALSE(armed());
  EXPECT_TRUE(ui.prompter.shown.empty());
  // The remote file keeps its old content and no partial file is left beside it.
  EXPECT_EQ(hosting->readFile(remotePath()), kOldRemote);
  EXPECT_EQ(namesIn(remoteFolder()), std::vector<std::string>{"mervod_webU.mdb"});
  expectOrderSessionUntouchedAndPasswordHidden();
}

TEST_F(WebUploadTest, UnsafeOrderUserIsRefusedBeforeAnythingIsSent) {
  writeLocal(QStringLiteral("mervod_webU.mdb"), "new");
  // Option 1101 is a folder name in the remote path.
  for (const char* user : {"a/b", "a\\b", "..", "x..y", ".", "", "tab\there", "del\x7f"}) {
    SCOPED_TRACE(user);
    QFile::remove(install.serverPath() + "/mervod.mdb");
    // Options 1100 to 1102 carry the order host, the user under test and the order password.
    install.writeDistributor({{1100, Value::text(orderServer.host())},
                              {1101, Value::text(user)},
                              {1102, Value::text("orders-pw")}},
                             {});
    start();
    setBusyMarker();
    form->downloadLog().setText(QStringLiteral("orders"));
    // Called directly on the wiring's upload instead of through the menu item.
    wiring->upload().mnuUpload_Click();

    // The only box is the option message, so the refusal comes before the question.
    ASSERT_EQ(ui.prompter.shown.size(), 1u);
    EXPECT_TRUE(ui.prompter.shown[0].text.startsWith(QStringLiteral("Option 1101 "))) << ui.prompter.shown[0].text.toStdString();
    EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Upload File"));
    EXPECT_EQ(form->downloadLog().text(), QStringLiteral("orders"));
    EXPECT_TRUE(busyMarkerKept());
    EXPECT_FALSE(form->adminFtp().isConnected());
  }
  // Scheduled: the message goes to the log and the schedule is disarmed,
  // since the settings do not change until the next start.
  armAt(2, 0, 0);
  tickAt(QTime(10, 0, 0));
  const QStringList log = lines(form->downloadLog().text());
  // Two lines: the scheduled start line and the option message.
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[1].startsWith(QStringLiteral("Option 1101 ")));
  EXPECT_FALSE(armed());
  EXPECT_TRUE(busyMarkerKept());
  // The hosting server's database folder still holds only D0042, so nothing was created for a
  // refused user.
  EXPECT_EQ(namesIn(hosting->root() / "sites" / domain / "database"), std::vector<std::string>{"D0042"});
  EXPECT_EQ(hosting->readFile(remotePath()), kOldRemote);
}

TEST_F(WebUploadTest, MissingHostingSettingIsNamedAtUploadTime) {
  writeLocal(QStringLiteral("mervod_webU.mdb"), "new");
  // Each entry blanks one of the three required keys while the others stay filled.
  const std::pair<const char*, std::string> keys[] = {
      {"siteDomain", "siteDomain=\nadminUser=webadmin\nadminPassword=pw\npasswordPrefix=#\n"},
      {"adminUser", "siteDomain=" + domain + "\nadminUser=\nadminPassword=pw\npasswordPrefix=#\n"},
      {"adminPassword", "siteDomain=" + domain + "\nadminUser=webadmin\nadminPassword=\npasswordPrefix=#\n"}};
  for (const auto& [key, ini] : keys) {
    SCOPED_TRACE(key);
    install.writeIni(QByteArray::fromStdString(ini));
    start();
    child<QAction>("mnuUpload")->trigger();
    ASSERT_EQ(ui.prompter.shown.size(), 1u);
    const QString& text = ui.prompter.shown[0].text;
    // The message must quote the missing key and name bramlo.ini.
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(key))) && text.contains("bramlo.ini"))
        << text.toStdString();
    EXPECT_FALSE(form->adminFtp().isConnected());
  }
  EXPECT_EQ(hosting->readFile(remotePath()), kOldRemote);
}

}  // namespace
}  // namespace webupdate
