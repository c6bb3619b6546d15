/*
 * Tests of the ftpForm window, driven through ScriptedServices, which records message boxes, sets
 * the clock and collects print jobs, against a local FTP test server and an Installation written
 * to a temporary folder. Each test writes the installation first and then calls start(), which
 * builds the form, installs hooks that count listings, downloads, reports and scheduled uploads,
 * and runs Form_Load. The tests then send ticks, clicks, menu triggers and key presses, and check
 * labels, enabled states, both logs and the recorded prompts. Controls are found by object name,
 * so a renamed control fails the test with that name.
 */
#include "mainwindow/ftp_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "installation.h"
#include "support/ftp_server.h"
#include "support/scripted_ui.h"

namespace mainwindow {
namespace {

using jet::Value;
using testsupport::Installation;

// Text the download log keeps when startup fails to connect; the refused and unreachable cases
// both expect it unchanged.
const QString kStartingUp = QStringLiteral("Starting up ... Please wait...");

// Members are destroyed in reverse order, so the form goes first, while install still holds the
// current folder it reads from. Each test gets a new fixture, so the counters start at zero.
class FtpFormTest : public ::testing::Test {
 protected:
  // A window started on `install`, with hooks that record what the window
  // asked of the intake and upload features.
  void start() {
    // Reassigning form destroys any earlier window, so tests that call start() more than once get
    // a fresh window each time.
    form = std::make_unique<ftpForm>(ui.services());
    FeatureHooks hooks;
    // Calling endBusy ends the busy state a listing runs in; without it Command2, the Process tab
    // and Timer1 would stay off after startup, and StartupLoadsSettingsConnectsAndLists would
    // fail.
    hooks.ftpListing = [this] {
      ++listings;
      form->endBusy();
    };
    hooks.ftpDownloadFiles = [this] { ++downloads; };
    // The report hook writes "report" into the process log, so tests can see when the report was
    // rebuilt by reading the log as well as the counter.
    hooks.checkFiles = [this] {
      ++reports;
      form->processLog().append(QStringLiteral("report"));
    };
    // Unchecking Check1 disarms the schedule and hides Frame3, so a second tick after the
    // scheduled time starts nothing more.
    hooks.ftpUploadScheduled = [this] {
      ++scheduledUploads;
      child<QCheckBox>("Check1")->setChecked(false);
    };
    form->setHooks(std::move(hooks));
    // Form_Load reads the installation, connects and lists. Failures are shown in the logs and
    // prompter rather than thrown, so start() always returns.
    form->Form_Load();
  }

  // A standard installation whose order login matches a running server.
  void startConnected() {
    // The login D0042 / orders-pw matches the only account the server below accepts; any other
    // password is refused.
    install.writeStandard(server.host(), "D0042", "orders-pw");
    start();
  }

  // EXPECT_NE records a failure but lets the test go on, so a missing control still returns
  // nullptr to the caller.
  template <class T>
  T* child(const char* name) {
    T* found = form->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QString label(const char* name) { return child<QLabel>(name)->text(); }
  bool enabled(const char* name) { return child<QPushButton>(name)->isEnabled(); }
  bool menuEnabled(const char* name) { return child<QAction>(name)->isEnabled(); }
  // Tab 1 is "Orders to Process"; tab 0 is "Orders to Download".
  bool processTabEnabled() { return child<QTabWidget>("SSTab1")->isTabEnabled(1); }
  // Sets only the time of day on the scripted clock and runs one tick, so the schedule check
  // compares against exactly that time.
  void tickAt(QTime time) {
    ui.clock.time.setTime(time);
    form->Timer1_Timer();
  }

  Installation install;
  testsupport::FtpTestServer server{{"D0042", "orders-pw", {}, {}}};
  testsupport::ScriptedServices ui;
  std::unique_ptr<ftpForm> form;
  // listings, downloads, reports and scheduledUploads are counted by the hooks above.
  int listings = 0, downloads = 0, reports = 0, scheduledUploads = 0;
};

TEST_F(FtpFormTest, StartupLoadsSettingsConnectsAndLists) {
  startConnected();
  EXPECT_TRUE(ui.prompter.shown.empty());
  EXPECT_TRUE(form->orderFtp().isConnected());
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(form->downloadLog().text(), "");  // the listing starts its own log
  EXPECT_EQ(label("Label3"), "Connection Time (Minutes): 0");
  // The scripted clock starts at 10:00, which shows up here and in Label6.
  EXPECT_EQ(label("Label4"), "Last Refreshed: 10:00:00: AM");
  EXPECT_EQ(label("Label6"), "10:00 AM");
  EXPECT_TRUE(enabled("Command2"));
  EXPECT_FALSE(enabled("Command3"));
  EXPECT_TRUE(processTabEnabled());
  for (const char* item : {"mnuCreate", "mnuUpload", "mnuUploadTime", "mnuCreateSM", "mnuUploadSM"}) {
    EXPECT_TRUE(menuEnabled(item)) << item;
  }
  EXPECT_TRUE(child<QTimer>("Timer1")->isActive());

  const core::AppSettings& s = form->settings();
  // Folder paths from LocalControl get a trailing "/", and the order database path is built on the
  // server path.
  EXPECT_EQ(s.serverPath, install.serverPath().toStdString() + "/");
  EXPECT_EQ(s.databasePath, s.serverPath + "mervod.mdb");
  EXPECT_EQ(s.downloadPath, install.downloadPath().toStdString() + "/");
  EXPECT_EQ(s.orderUser, "D0042");
  // The distributor folder is formed from siteDomain=shop.test in bramlo.ini and the order user
  // D0042.
  EXPECT_EQ(s.distributorFolder, "/sites/shop.test/database/D0042/");
  // Option row 1114 holds "NFrozen"; the test expects it to be read as slot 0, disabled, with the
  // label "Frozen".
  EXPECT_FALSE(s.categorySlots[0].enabled);
  EXPECT_EQ(s.categorySlots[0].label, "Frozen");

  // The salesman rows are written as (2, " Bea "), (1, "Al"), (3, null). The combo lists them by
  // number after "All Salespersons", trims the spaces and shows the null name as an empty entry.
  auto* salespersons = child<QComboBox>("Combo5");
  ASSERT_EQ(salespersons->count(), 4);
  EXPECT_EQ(salespersons->itemText(0), "All Salespersons");
  EXPECT_EQ(salespersons->itemText(1), "Al");
  EXPECT_EQ(salespersons->itemText(2), "Bea");
  EXPECT_EQ(salespersons->itemText(3), "");
  EXPECT_EQ(salespersons->currentIndex(), 0);
  EXPECT_TRUE(salespersons->isHidden());
}

TEST_F(FtpFormTest, RefusedLoginLeavesTheWindowNotConnected) {
  install.writeStandard(server.host(), "D0042", "wrong");
  start();
  EXPECT_FALSE(form->orderFtp().isConnected());
  EXPECT_EQ(listings, 0);
  EXPECT_EQ(form->downloadLog().text(), kStartingUp);
  // The process log keeps its first line and adds the failure. The message box below ends with the
  // server's reply code (530) and must not show the password.
  EXPECT_TRUE(form->processLog().text().endsWith("\r\nUnable to Connect to FTP Server"));
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].title, "Bramlo");
  EXPECT_TRUE(ui.prompter.shown[0].text.endsWith("(530)")) << ui.prompter.shown[0].text.toStdString();
  EXPECT_FALSE(ui.prompter.shown[0].text.contains("wrong"));
  EXPECT_FALSE(processTabEnabled());
  EXPECT_FALSE(enabled("Command2"));
  EXPECT_FALSE(menuEnabled("mnuCreate"));
  EXPECT_EQ(label("Label3"), "Connection Time (Minutes): 0");

  // The automatic refresh on the tenth tick logs in again first; refused
  // again, it shows why, lists nothing and never claims there are no
  // orders. Its busy bracket enables the controls, so Refresh can retry.
  for (int i = 0; i < 10; ++i) form->Timer1_Timer();
  // Ten ticks reach the first automatic refresh, which logs in again, is refused again and lists
  // nothing.
  EXPECT_EQ(listings, 0);
  EXPECT_EQ(form->downloadLog().text(), "Unable to Connect to FTP Server");
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  EXPECT_TRUE(ui.prompter.shown[1].text.endsWith("(530)"));
  // The refresh's beginBusy/endBusy pair turns the Process tab and Refresh back on even though the
  // login failed.
  EXPECT_TRUE(processTabEnabled());
  EXPECT_TRUE(enabled("Command2"));
}

// The order server was down at startup and is back: Refresh and the tick
// log in again and list, with no restart.
TEST_F(FtpFormTest, RefreshLogsInAgainOnceTheServerIsBack) {
  // With the server stopped the connection fails with code (7), the same code the unreachable-port
  // test expects.
  server.stop();
  startConnected();
  ASSERT_FALSE(form->orderFtp().isConnected());
  EXPECT_TRUE(ui.prompter.shown.at(0).text.endsWith("(7)"));
  server.restart();
  // The tenth tick is the first automatic refresh; it logs in again, lists once, and shows no new
  // message.
  for (int i = 0; i < 10; ++i) form->Timer1_Timer();
  EXPECT_TRUE(form->orderFtp().isConnected());
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(ui.prompter.shown.size(), 1u);

  // A session lost later is logged in again the same way.
  form->orderFtp().disconnect();
  // Command2 is Refresh; it logs in again after the session is dropped, so listings goes to 2.
  child<QPushButton>("Command2")->click();
  EXPECT_TRUE(form->orderFtp().isConnected());
  EXPECT_EQ(listings, 2);
}

TEST_F(FtpFormTest, UnreachableServerShowsTheClientError) {
  // Nothing listens on port 1 of the loopback address, so the connection fails rather than the
  // login.
  install.writeStandard("127.0.0.1:1", "D0042", "orders-pw");
  start();
  EXPECT_EQ(form->downloadLog().text(), kStartingUp);
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_TRUE(ui.prompter.shown[0].text.endsWith("(7)")) << ui.prompter.shown[0].text.toStdString();
}

// Each bad installation stops startup with "Error Encountered at Startup",
// the error in a message box, no connection attempt, and a usable window.
TEST_F(FtpFormTest, BadInstallationsStopStartup) {
  // `number` is the error number expected after the heading and in the title "Error <number>";
  // `inText` must appear in both the log and the message box.
  struct Case {
    const char* what;
    std::function<void(Installation&)> make;
    QString number;  // empty: an installation-file problem
    QString inText;
  };
  // bramlo.ini with all four keys, so cases that use it fail on the databases, not on the ini.
  const QByteArray ini = "siteDomain=shop.test\nadminUser=a\nadminPassword=p\npasswordPrefix=#\n";
  // Writes mervod.mdb with the given option rows and one salesperson.
  const auto options = [](Installation& i, std::vector<std::pair<int, Value>> rows) {
    i.writeDistributor(rows, {{1, Value::text("Al")}});
  };
  const Case cases[] = {
      {"no mvctl_web.mdb", [&](Installation& i) { i.writeIni(ini); }, "3024", "mvctl_web.mdb"},
      {"empty LocalControl",
       [&](Installation& i) {
         i.writeIni(ini);
         // With withRow false the LocalControl table is empty, so reading it fails with 3021 "No
         // current record."
         i.writeLocalControl(Value::text("u"), Value::text("h"), false);
       },
       "3021", "No current record."},
      {"null Security_String1",
       [&](Installation& i) {
         i.writeIni(ini);
         i.writeLocalControl(Value::null(), Value::text("h"));
       },
       "94", "Invalid use of Null"},
      {"no mervod.mdb",
       [&](Installation& i) {
         i.writeIni(ini);
         i.writeLocalControl(Value::text("u"), Value::text("h"));
       },
       "3024", "mervod.mdb"},
      {"null login row",
       [&](Installation& i) {
         i.writeIni(ini);
         i.writeLocalControl(Value::text("u"), Value::text("h"));
         // Row 1100 gives the host, but row 1101, the order user, is null.
         options(i, {{1100, Value::text("h")}, {1101, Value::null()}});
       },
       "94", "Invalid use of Null"},
      {"overflowing counter",
       [&](Installation& i) {
         i.writeIni(ini);
         i.writeLocalControl(Value::text("u"), Value::text("h"));
         // Row 1128 holds a count far too large for the number it is read into, which fails with
         // error 6 "Overflow".
         options(i, {{1128, Value::text("99999999999")}});
       },
       "6", "Overflow"},
      {"bramlo.ini with an unknown key",
       [](Installation& i) { i.writeIni("siteDomain=a\nadminPasword=b\n"); }, "",
       "bramlo.ini line 2: unknown setting \"adminPasword\"."},
      {"no passwordPrefix for a password formed with it",
       [&](Installation& i) {
         i.writeIni("adminPassword=p\n");
         i.writeLocalControl(Value::text("u"), Value::text("h"));
         // Rows 1100 and 1101 are given but not 1102, so the password has to be formed with
         // passwordPrefix, which this ini lacks.
         options(i, {{1100, Value::text("h")}, {1101, Value::text("u")}});
       },
       "", "bramlo.ini: the setting \"passwordPrefix\" is missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fresh Installation makes its own work folder current, so start() reads this case's files
    // and not the fixture's. Its destructor puts back the fixture's folder at the end of each
    // pass.
    Installation fresh;
    c.make(fresh);
    // Cleared so that each case expects exactly one message box.
    ui.prompter.shown.clear();
    start();
    const QString log = form->downloadLog().text();
    // For example, the first case expects the log to start with "Error Encountered at
    // Startup\r\n\r\n3024 ".
    const QString expectedStart = QStringLiteral("Error Encountered at Startup\r\n\r\n") +
                                  (c.number.isEmpty() ? QString() : c.number + " ");
    EXPECT_TRUE(log.startsWith(expectedStart)) << log.toStdString();
    EXPECT_TRUE(log.contains(c.inText)) << log.toStdString();
    ASSERT_EQ(ui.prompter.shown.size(), 1u);
    EXPECT_EQ(ui.prompter.shown[0].title, c.number.isEmpty() ? "Error" : "Error " + c.number);
    EXPECT_TRUE(ui.prompter.shown[0].text.contains(c.inText));
    EXPECT_FALSE(form->orderFtp().isConnected());
    // The process log still holds only its starting line, so a failed startup adds nothing to it.
    EXPECT_EQ(form->processLog().text(), "Downloaded Orders ...\r\n");
    EXPECT_FALSE(processTabEnabled());
    EXPECT_TRUE(child<QAction>("mnuExit")->isEnabled());
    // The tick still counts connection minutes after a failed startup, so Label3 goes from 0 to 1.
    form->Timer1_Timer();
    EXPECT_EQ(label("Label3"), "Connection Time (Minutes): 1");
  }
}

TEST_F(FtpFormTest, MissingLocalControlTableIsTheEnginesError) {
  install.writeIni("siteDomain=a\nadminUser=b\nadminPassword=c\npasswordPrefix=#\n");
  // mvctl_web.mdb exists but has no tables, so the engine's own error 3078 reaches the log and the
  // title.
  jet::dao::DBEngine::CreateDatabase((install.workPath() + "/mvctl_web.mdb").toStdString(),
                                     jet::Format::Jet3)
      ->Close();
  start();
  EXPECT_TRUE(form->downloadLog().text().startsWith("Error Encountered at Startup\r\n\r\n3078 "))
      << form->downloadLog().text().toStdString();
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].title, "Error 3078");
}

// The hosting login is needed by web uploads only; orders are listed
// without it, and without bramlo.ini when row 1102 gives the password.
TEST_F(FtpFormTest, StartupNeedsNoHostingLogin) {
  install.writeStandard(server.host(), "D0042", "orders-pw");
  // Two cases: bramlo.ini with only passwordPrefix, then no bramlo.ini at all. Both rely on row
  // 1102, written by writeStandard, for the order password.
  for (const QByteArray& ini : {QByteArray("passwordPrefix=#\n"), QByteArray()}) {
    SCOPED_TRACE(ini.toStdString());
    if (ini.isEmpty()) {
      QFile::remove(install.workPath() + "/bramlo.ini");
    } else {
      install.writeIni(ini);
    }
    // Reset because the same fixture runs start() twice.
    listings = 0;
    start();
    EXPECT_TRUE(ui.prompter.shown.empty());
    EXPECT_TRUE(form->orderFtp().isConnected());
    EXPECT_EQ(listings, 1);
    // The missing hosting login is still recorded, and it names "siteDomain", for the web uploads
    // that need it.
    EXPECT_NE(form->settings().hostingLoginProblem().find("\"siteDomain\""), std::string::npos);
  }
}

// The warning is a message box at startup, once, not a line of the log that
// would be printed with the orders.
TEST_F(FtpFormTest, InstallationFileOthersCanReadIsWarnedAboutOnce) {
  // writeIni leaves bramlo.ini readable by its owner only, so there is no warning at first.
  startConnected();
  EXPECT_TRUE(ui.prompter.shown.empty());
  for (const auto extra : {QFileDevice::ReadGroup, QFileDevice::ReadOther}) {
    QFile(install.workPath() + "/bramlo.ini")
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
    ui.prompter.shown.clear();
    start();
    // Ten ticks include one refresh; the warning must not come back with it, so exactly one
    // message is shown.
    for (int i = 0; i < 10; ++i) form->Timer1_Timer();
    ASSERT_EQ(ui.prompter.shown.size(), 1u);
    EXPECT_TRUE(ui.prompter.shown[0].text.startsWith(
        "bramlo.ini can be read by other users of this computer"));
    EXPECT_EQ(ui.prompter.shown[0].title, "Bramlo");
    EXPECT_FALSE(ui.prompter.shown[0].text.contains("hosting-pw"));
    // The warning must stay out of the download log, which is printed with the orders.
    EXPECT_FALSE(form->downloadLog().text().contains("bramlo.ini"));
  }
}

TEST_F(FtpFormTest, BusyBracketStopsTheTickAndServerWork) {
  startConnected();
  form->downloadLog().setText("orders waiting");
  // Command3 is enabled by hand, as after a listing that found files, to show that endBusy does
  // not turn it back on.
  child<QPushButton>("Command3")->setEnabled(true);  // as a listing that found files
  form->beginBusy();
  for (const char* b : {"Command2", "Command3", "Command4"}) EXPECT_FALSE(enabled(b)) << b;
  for (const char* m : {"mnuCreate", "mnuUpload", "mnuUploadTime", "mnuCreateSM", "mnuUploadSM"}) {
    EXPECT_FALSE(menuEnabled(m)) << m;
  }
  // These menu items take no part in the busy state and stay usable while the window is busy.
  for (const char* m : {"mnuCCreate", "mnuCSetup", "mnuUpC", "mnuSettings", "mnuVM", "mnuAbout", "mnuExit"}) {
    EXPECT_TRUE(menuEnabled(m)) << m;
  }
  EXPECT_FALSE(processTabEnabled());
  EXPECT_FALSE(child<QTimer>("Timer1")->isActive());
  EXPECT_TRUE(enabled("Command1"));

  form->endBusy();
  for (const char* b : {"Command2", "Command4"}) EXPECT_TRUE(enabled(b)) << b;
  // endBusy turns Command2 and Command4 back on but not Command3, which was on before beginBusy.
  EXPECT_FALSE(enabled("Command3"));
  EXPECT_TRUE(processTabEnabled());
  EXPECT_TRUE(child<QTimer>("Timer1")->isActive());
  // 55000 ms is one tick every 55 s, the step the minute-counting test advances the clock by.
  EXPECT_EQ(child<QTimer>("Timer1")->interval(), 55000);

  // Download Orders brackets the download and stays disabled after it.
  child<QPushButton>("Command3")->setEnabled(true);
  // Command3 (Download Orders) appends a line to the log, calls the download hook and stays
  // disabled after its busy state ends.
  child<QPushButton>("Command3")->click();
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(form->downloadLog().text(), "orders waiting\r\nDownloading orders ... please wait\r\n");
  EXPECT_FALSE(enabled("Command3"));
  EXPECT_TRUE(enabled("Command2"));
}

// The busy state of an automatic refresh leaves the user on "Orders to
// Process", with its Refresh and Print disabled only while it runs.
TEST_F(FtpFormTest, TicksKeepTheReportTabCurrent) {
  startConnected();
  auto* tabs = child<QTabWidget>("SSTab1");
  // Opening tab 1 rebuilds the report once (reports becomes 1).
  tabs->setCurrentIndex(1);
  for (int i = 0; i < 10; ++i) form->Timer1_Timer();
  // The tenth tick refreshes (listings 2: startup and tick 10) without moving the user off tab 1.
  EXPECT_EQ(listings, 2);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(reports, 1);

  form->beginBusy();
  EXPECT_EQ(tabs->currentIndex(), 1);
  // While busy, Command7 (Refresh) and Command5 (Print) are off on the report tab, and Command6
  // stays on.
  EXPECT_FALSE(enabled("Command7"));
  EXPECT_FALSE(enabled("Command5"));
  EXPECT_TRUE(enabled("Command6"));
  form->endBusy();
  EXPECT_TRUE(enabled("Command7"));
  EXPECT_TRUE(enabled("Command5"));
}

// On "Orders to Process" Enter is Refresh and Esc is Exit, as a dialog's
// default and cancel buttons; Enter on a focused button presses that one.
// On "Orders to Download" neither key does anything of the kind.
TEST_F(FtpFormTest, EnterAndEscOnTheReportTab) {
  startConnected();
  const auto press = [](QWidget* target, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };
  auto* tabs = child<QTabWidget>("SSTab1");
  // Text2 sits on tab 0, where neither Return nor Escape rebuilds the report or closes the
  // connection.
  press(child<QWidget>("Text2"), Qt::Key_Return);
  press(child<QWidget>("Text2"), Qt::Key_Escape);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(form->orderFtp().isConnected());

  tabs->setCurrentIndex(1);
  ASSERT_EQ(reports, 1);
  // Opening the tab gave reports 1; Return and Enter on Text1 add two more, and Return on the tab
  // bar makes 4.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) press(child<QWidget>("Text1"), key);
  press(tabs->tabBar(), Qt::Key_Return);
  EXPECT_EQ(reports, 4);
  // Return on a focused Command5 presses Print, not Refresh, so reports stays at 4 and there is
  // one print job.
  press(child<QWidget>("Command5"), Qt::Key_Return);
  EXPECT_EQ(reports, 4);
  EXPECT_EQ(ui.printer.jobs.size(), 1u);
  press(child<QWidget>("Text1"), Qt::Key_Escape);
  // Escape on the report tab acts as Exit, which logs out.
  EXPECT_FALSE(form->orderFtp().isConnected());
}

// The view grows by the appended text and shows what the log holds, with
// "\r\n" as one line break even when it is split across two appends that
// are shown apart; lines that come fast are shown once the event loop runs.
TEST_F(FtpFormTest, LogViewShowsTheLogText) {
  // The form is built without Form_Load, so only the log view itself is tested.
  form = std::make_unique<ftpForm>(ui.services());
  LogBox& log = form->downloadLog();
  log.setText("Orders\r\n");
  // "two\r" then "\nthree" splits a "\r\n" across two appends; the 40 ms pauses keep each append
  // apart on screen, and it must still give one line break.
  for (const char* part : {"one\r\n", "two\r", "\nthree", "", "\r\n\r\nEnd"}) {
    QThread::msleep(40);
    log.append(part);
  }
  // 500 appends in a row, which the view may show only once events are processed below.
  for (int i = 0; i < 500; ++i) log.append("\r\nline");
  QCoreApplication::processEvents();
  EXPECT_EQ(log.text(), "Orders\r\none\r\ntwo\r\nthree\r\n\r\nEnd" + QString("\r\nline").repeated(500));
  // Each "\r\n" in the log is shown as a single "\n" in the view.
  EXPECT_EQ(child<QPlainTextEdit>("Text2")->toPlainText(),
            "Orders\none\ntwo\nthree\n\nEnd" + QString("\nline").repeated(500));
  // setText replaces the view's text at once, with no event processing.
  log.setText("new");
  EXPECT_EQ(child<QPlainTextEdit>("Text2")->toPlainText(), "new");
}

TEST_F(FtpFormTest, OpeningOrdersToProcessRebuildsTheReportEachTime) {
  startConnected();
  form->downloadLog().setText("listing");
  auto* tabs = child<QTabWidget>("SSTab1");
  tabs->setCurrentIndex(1);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(form->processLog().text(), "report");
  // Going back to tab 0 leaves the download log as it was.
  tabs->setCurrentIndex(0);
  EXPECT_EQ(form->downloadLog().text(), "listing");
  tabs->setCurrentIndex(1);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(form->processLog().text(), "report");
  // Command7 (Refresh on the report tab) rebuilds the report a third time.
  child<QPushButton>("Command7")->click();
  EXPECT_EQ(reports, 3);
}

TEST_F(FtpFormTest, PrintingSendsTheWholeLogInItsFont) {
  startConnected();
  form->downloadLog().setText("line 1\r\nline 2");
  // Command4 prints the download log in Times New Roman 10, and Command5 prints the report in
  // Arial.
  child<QPushButton>("Command4")->click();
  form->processLog().setText("report\r\n");
  child<QPushButton>("Command5")->click();
  ASSERT_EQ(ui.printer.jobs.size(), 2u);
  EXPECT_EQ(ui.printer.jobs[0].text, "line 1\r\nline 2");
  EXPECT_EQ(ui.printer.jobs[0].family, "Times New Roman");
  EXPECT_EQ(ui.printer.jobs[0].pointSize, 10);
  EXPECT_EQ(ui.printer.jobs[1].text, "report\r\n");
  EXPECT_EQ(ui.printer.jobs[1].family, "Arial");

  // With a failure set on the scripted printer, the window shows that failure text in a message
  // box.
  ui.printer.failure = "No printer is configured on this computer, so nothing was printed.";
  child<QPushButton>("Command4")->click();
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, ui.printer.failure);
}

TEST_F(FtpFormTest, DetailModeShowsTheServerFolderFileLists) {
  // Of these names, File1 should list only mervod_updateNN.mdb, without mervod_webU.mdb. File2
  // should list C followed by six digits with .txt in any case, so C12.txt is left out.
  for (const char* name : {"mervod_update00.mdb", "mervod_update07.mdb", "mervod_webU.mdb",
                           "C000123.txt", "C12.txt", "C000124.TXT"}) {
    install.touchServerFile(QLatin1String(name));
  }
  startConnected();
  auto* frame = child<QGroupBox>("Frame1");
  auto* item = child<QAction>("mnuVM");
  EXPECT_TRUE(frame->isHidden());
  // mnuVM is checkable; each trigger toggles Detail Mode and shows or hides Frame1.
  item->trigger();
  EXPECT_TRUE(form->detailMode());
  EXPECT_FALSE(frame->isHidden());
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_TRUE(frame->isHidden());

  const auto names = [this](const char* list) {
    QStringList out;
    auto* w = child<QListWidget>(list);
    for (int i = 0; i < w->count(); ++i) out << w->item(i)->text();
    return out;
  };
  EXPECT_EQ(names("File1"), QStringList({"mervod_update00.mdb", "mervod_update07.mdb"}));
  EXPECT_EQ(names("File2"), QStringList({"C000123.txt", "C000124.TXT"}));
}

TEST_F(FtpFormTest, TicksCountMinutesAndRefreshOnTheTenthThenEveryEleventh) {
  startConnected();
  std::vector<int> refreshedAt;
  for (int tick = 1; tick <= 32; ++tick) {
    const int before = listings;
    // Advancing 55 s per tick matches the Timer1 interval; Label3 counts one minute per tick.
    ui.clock.time = ui.clock.time.addSecs(55);
    form->Timer1_Timer();
    if (listings != before) refreshedAt.push_back(tick);
    EXPECT_EQ(label("Label3"), QStringLiteral("Connection Time (Minutes): %1").arg(tick));
  }
  // The refresh comes on the tenth tick and then every eleventh: 10, 21, 32.
  EXPECT_EQ(refreshedAt, std::vector<int>({10, 21, 32}));
  // 32 ticks of 55 s are 1760 s, 29 min 20 s after 10:00, shown as "10:29 AM".
  EXPECT_EQ(label("Label6"), "10:29 AM");
}

TEST_F(FtpFormTest, ArmingNeedsTheWebUpdateDatabase) {
  startConnected();
  // The server folder has no mervod_webU.mdb yet, so arming is refused with a message and nothing
  // is checked.
  child<QAction>("mnuUploadTime")->trigger();
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, "You must first create an update file from the tools menu.");
  EXPECT_EQ(ui.prompter.shown[0].title, "Upload File");
  EXPECT_TRUE(child<QGroupBox>("Frame3")->isHidden());
  EXPECT_FALSE(child<QCheckBox>("Check1")->isChecked());

  // Written in upper case, the file still counts, so the name is matched without regard to case.
  install.touchServerFile("MERVOD_WEBU.MDB");
  child<QAction>("mnuUploadTime")->trigger();
  EXPECT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_TRUE(child<QCheckBox>("Check1")->isChecked());
  EXPECT_FALSE(child<QGroupBox>("Frame3")->isHidden());
  // Arming preselects 03:00 AM; the hour list has 12 entries, and the minute list runs from 00 to
  // 59.
  EXPECT_EQ(child<QComboBox>("Combo1")->currentText(), "03");
  EXPECT_EQ(child<QComboBox>("Combo2")->currentText(), "00");
  EXPECT_EQ(child<QComboBox>("Combo3")->currentText(), "AM");
  EXPECT_EQ(child<QComboBox>("Combo1")->count(), 12);
  EXPECT_EQ(child<QComboBox>("Combo2")->count(), 60);
  EXPECT_EQ(child<QComboBox>("Combo2")->itemText(59), "59");

  // Unchecking the box disarms and hides the frame.
  child<QCheckBox>("Check1")->click();
  EXPECT_TRUE(child<QGroupBox>("Frame3")->isHidden());
  // With the box unchecked, even a tick at 23:59 starts no upload.
  tickAt(QTime(23, 59));
  EXPECT_EQ(scheduledUploads, 0);
}

TEST_F(FtpFormTest, ScheduledUploadStartsAtTheFirstTickAtOrAfterItsTime) {
  install.touchServerFile("mervod_webU.mdb");
  startConnected();
  struct Case {
    const char* scheduled;  // hour, minute, AM/PM
    QTime tick;
    bool starts;
  } cases[] = {
      {"11:30 PM", QTime(10, 1), false}, {"11:30 PM", QTime(23, 29, 59), false},
      {"11:30 PM", QTime(23, 30), true}, {"03:00 AM", QTime(10, 1), true},
      {"12:00 AM", QTime(0, 0, 30), true}, {"12:00 PM", QTime(11, 59), false},
      {"12:00 PM", QTime(12, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheduled) + " at " + c.tick.toString().toStdString());
    // The clock is set back to 10:00 before each arming.
    ui.clock.time.setTime(QTime(10, 0));
    child<QAction>("mnuUploadTime")->trigger();
    const QString text = QLatin1String(c.scheduled);
    // For "11:30 PM", left(2) gives "11", mid(3, 2) gives "30" and right(2) gives "PM".
    child<QComboBox>("Combo1")->setCurrentText(text.left(2));
    child<QComboBox>("Combo2")->setCurrentText(text.mid(3, 2));
    child<QComboBox>("Combo3")->setCurrentText(text.right(2));
    scheduledUploads = 0;
    tickAt(c.tick);
    EXPECT_EQ(scheduledUploads, c.starts ? 1 : 0);
    // After an attempt the upload unchecks the box; nothing more happens
    // until the schedule is armed again.
    EXPECT_EQ(child<QGroupBox>("Frame3")->isHidden(), c.starts);
    // One minute later nothing starts, because the upload hook unchecked Check1.
    if (c.starts) {
      tickAt(c.tick.addSecs(60));
      EXPECT_EQ(scheduledUploads, 1);
    }
  }
}

TEST_F(FtpFormTest, ProgressLineFollowsARealTransfer) {
  startConnected();
  // A 5000-byte file on the server, so the progress label can be checked against an exact byte
  // count.
  server.writeFile("order.txt", std::string(5000, 'x'));
  platform::FtpClient& ftp = form->orderFtp();
  ftp.remoteFile = "order.txt";
  ftp.localFile = (install.downloadPath() + "/order.txt").toStdString();
  ASSERT_TRUE(ftp.download()) << ftp.lastErrorText();
  // After the transfer Label5 keeps the last progress text, but it is hidden.
  EXPECT_EQ(label("Label5"), "100% (5000/5000)");
  EXPECT_TRUE(child<QLabel>("Label5")->isHidden());
}

TEST_F(FtpFormTest, ClosingLogsOut) {
  startConnected();
  ASSERT_TRUE(form->orderFtp().isConnected());
  // Exit logs out without asking anything.
  child<QAction>("mnuExit")->trigger();
  EXPECT_FALSE(form->orderFtp().isConnected());
  EXPECT_TRUE(ui.prompter.shown.empty());
}

TEST_F(FtpFormTest, ControlsStartAsTheWindowOpens) {
  // Built without Form_Load, so these are the controls' starting captions and states.
  form = std::make_unique<ftpForm>(ui.services());
  EXPECT_EQ(form->windowTitle(), "Bramlo");
  EXPECT_EQ(label("Label3"), "Last");
  EXPECT_EQ(label("Label4"), "...");
  EXPECT_EQ(label("Label1"), "Current Time: ");
  for (const char* b : {"Command2", "Command3", "Command4"}) EXPECT_FALSE(enabled(b)) << b;
  for (const char* b : {"Command1", "Command5", "Command6", "Command7"}) EXPECT_TRUE(enabled(b)) << b;
  // Command7 is the default button, which is why Return on the report tab acts as Refresh.
  EXPECT_TRUE(child<QPushButton>("Command7")->isDefault());
  struct Item {
    const char* name;
    const char* caption;
    bool enabled;
  } items[] = {
      {"mnuExit", "Exit", true},
      {"mnuCreate", "Create Web Update File", false},
      {"mnuUpload", "Upload Web Update File", false},
      {"mnuUploadTime", "Upload Web Update File - SCHEDULED", true},
      {"mnuSettings", "Settings", true},
      {"mnuCreateSM", "Create Salesperson Update File", false},
      {"mnuUploadSM", "Upload Salesperson Update File", false},
      {"mnuCCreate", "Create Customer Update File", true},
      {"mnuCSetup", "Create Individual Customer Setup File", true},
      {"mnuUpC", "Upload Customer Update File(s)", true},
      {"mnuVM", "Detail Mode", true},
      {"mnuLatest", "Update to latest version from server", true},
      {"mnuAbout", "About", true},
  };
  for (const Item& i : items) {
    auto* a = child<QAction>(i.name);
    EXPECT_EQ(a->text(), i.caption);
    EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
  }
  EXPECT_TRUE(child<QAction>("mnuVM")->isCheckable());
  EXPECT_FALSE(child<QAction>("mnuVM")->isChecked());
  auto* tabs = child<QTabWidget>("SSTab1");
  EXPECT_EQ(tabs->tabText(0), "Orders to Download");
  EXPECT_EQ(tabs->tabText(1), "Orders to Process");
  EXPECT_EQ(child<QCheckBox>("Check1")->text(), "Scheduled Update    Update Time:");
  EXPECT_EQ(child<QGroupBox>("Frame1")->title(), "Salesperson Updates / Customer Setup Files Available");
  EXPECT_EQ(form->processLog().text(), "Downloaded Orders ...\r\n");
  // Controls without a caption say what they are to screen readers.
  for (const char* name : {"Text1", "Text2", "File1", "File2", "Combo1", "Combo2", "Combo3", "Combo5",
                           "Label5", "Label6"}) {
    EXPECT_FALSE(child<QWidget>(name)->accessibleName().isEmpty()) << name;
  }
}

}  // namespace
}  // namespace mainwindow
