/*
 * Tests the self-update path in two parts. isStandardDestination compares a folder with each
 * platform's standard destination under that platform's case rule. The mnuLatest menu item asks a
 * Yes/No question, checks the installer in the server folder and shows the vistaSelectWeb
 * destination dialog; after OK it puts the working folder on the clipboard, starts the installer,
 * and hides the main window with the order connection closed. LatestVersionTest builds the main
 * window with a scripted prompter, clipboard and launcher, and ModalScript runs a lambda on the
 * modal dialog when it opens, with ran() telling whether it opened at all. The No test and the
 * installer tests show the order: question, then installer check, then dialog.
 */
#include "selfupdate/latest_version.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "installation.h"
#include "selfupdate/window_self_update.h"
#include "support/ftp_server.h"
#include "support/modal_dialog.h"
#include "support/scripted_ui.h"

namespace selfupdate {
namespace {

using testsupport::ModalScript;
using testsupport::namedChild;

// Messages join lines with CR LF on every platform, so expected texts are built with it.
const QString kCrLf = QStringLiteral("\r\n");
// Shown under the path box only when the working folder is not the standard destination.
const QString kNote = QStringLiteral(
    "Note: Ctrl+V will paste the correct 'Unzip to folder' in the next 'Self-Extractor' window.");

TEST(StandardDestination, ComparesAsEachSystemComparesFolderNames) {
  struct Case {
    const UpdatePlatform& platform;
    const char* folder;
    bool standard;
  };
  // The Windows rule ignores letter case but still needs the whole folder, so a subfolder, another
  // drive or a longer name is not standard; the Linux rule compares case exactly.
  const Case cases[] = {
      {windowsPlatform(), "C:\\MERVOD_WEB", true},
      {windowsPlatform(), "c:\\mervod_web", true},
      {windowsPlatform(), "C:\\MERVOD_WEB\\BIN", false},
      {windowsPlatform(), "D:\\MERVOD_WEB", false},
      {windowsPlatform(), "C:\\MERVOD_WEB2", false},
      {linuxPlatform(), "/opt/mervod_web", true},
      {linuxPlatform(), "/OPT/MERVOD_WEB", false},
      {linuxPlatform(), "/opt/mervod_web/bin", false},
      {linuxPlatform(), "/home/mervod_web", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isStandardDestination(QString::fromLatin1(c.folder), c.platform), c.standard) << c.folder;
  }
  EXPECT_EQ(windowsPlatform().installerName, QStringLiteral("latestVersionWeb.exe"));
  EXPECT_EQ(linuxPlatform().installerName, QStringLiteral("latestVersionWeb.run"));
}

class LatestVersionTest : public ::testing::Test {
 protected:
  // The main window started on a standard installation whose order server
  // is not running, with the self-update installed for `platform`.
  void start(const UpdatePlatform& platform = thisPlatform()) {
    form = std::make_unique<mainwindow::ftpForm>(ui.services());
    update = std::make_unique<WindowSelfUpdate>(*form, platform);
    update->install();
    form->show();
    form->Form_Load();
    // Clearing prompts raised while loading means tests count only the messages raised by the menu
    // item.
    ui.prompter.shown.clear();
  }
  // Tests that need a connected order server start their own and write its host instead.
  void writeStandard() { install.writeStandard("127.0.0.1:1", "D0042", "orders-pw"); }

  QString installerPath(const UpdatePlatform& platform = thisPlatform()) const {
    return install.serverPath() + QLatin1Char('/') + platform.installerName;
  }
  // An installer in the server folder with the given permissions.
  void writeInstaller(QFileDevice::Permissions permissions,
                      const UpdatePlatform& platform = thisPlatform()) {
    QFile f(installerPath(platform));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    // setPermissions replaces the whole set, so passing owner read and write alone leaves the file
    // without execute permission.
    ASSERT_TRUE(f.setPermissions(permissions));
  }
  static constexpr QFileDevice::Permissions kRunnable =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

  void clickLatest() { namedChild<QAction>(*form, "mnuLatest")->trigger(); }

  // Native separators, because the dialog, the question and the clipboard all show the folder in
  // the system's form.
  QString workingFolder() const { return QDir::toNativeSeparators(install.workPath()); }

  testsupport::Installation install;
  testsupport::ScriptedServices ui;
  std::unique_ptr<mainwindow::ftpForm> form;
  std::unique_ptr<WindowSelfUpdate> update;
};

TEST_F(LatestVersionTest, OkPutsTheFolderOnTheClipboardStartsTheInstallerAndLogsOut) {
  // A running server here lets the test prove that the connection is closed once the installer
  // starts.
  testsupport::FtpTestServer server{{"D0042", "orders-pw", {}, {}}};
  install.writeStandard(server.host(), "D0042", "orders-pw");
  writeInstaller(kRunnable);
  start();
  ASSERT_TRUE(form->orderFtp().isConnected());
  // A different earlier clipboard proves that the OK path overwrites it.
  ui.clipboard.contents = QStringLiteral("something else");

  ModalScript script([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), QStringLiteral("vistaSelectWeb"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update to Latest Bramlo Version"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // The temporary working folder is not the standard destination, so Option3 is preselected and
    // the path box and note are shown.
    EXPECT_TRUE(namedChild<QRadioButton>(dialog, "Option3")->isChecked());
    EXPECT_EQ(namedChild<QRadioButton>(dialog, "Option1")->text(),
              QStringLiteral("Destination:  ") + thisPlatform().standardDestination);
    auto* text2 = namedChild<QLineEdit>(dialog, "Text2");
    EXPECT_TRUE(text2->isVisible());
    EXPECT_TRUE(text2->isReadOnly());
    EXPECT_EQ(text2->text(), workingFolder());
    EXPECT_EQ(namedChild<QLabel>(dialog, "Label2")->text(), kNote);
    EXPECT_TRUE(namedChild<QPushButton>(dialog, "Command1")->isDefault());
    // A click into the path box selects all of it, ready to copy.
    dialog.activateWindow();
    // The window must be active for the mouse click to focus the path box and select its text.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(text2, Qt::LeftButton, {}, QPoint(3, text2->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(text2->selectedText(), workingFolder());
    // Return presses the default button Command1, which accepts the dialog.
    QTest::keyClick(&dialog, Qt::Key_Return);
  });
  clickLatest();

  EXPECT_TRUE(script.ran());
  // The opening question is the only message; no error follows an accepted dialog.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Update My Workstation"));
  EXPECT_EQ(ui.prompter.shown[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(ui.prompter.shown[0].text,
            QStringLiteral("This will copy the latest version of the Bramlo Software") + kCrLf +
                QStringLiteral("from the 'server' to your workstation.") + kCrLf + kCrLf +
                QStringLiteral("Make sure to 'Unzip' to the following destination: ") + workingFolder() +
                kCrLf + kCrLf + QStringLiteral("OK to proceed ?"));
  // Afterwards the clipboard holds the working folder, the installer has been started once without
  // arguments, and the main window is hidden with the order connection closed.
  EXPECT_EQ(ui.clipboard.contents, workingFolder());
  ASSERT_EQ(ui.launcher.started.size(), 1u);
  EXPECT_EQ(ui.launcher.started[0].program, installerPath());
  EXPECT_TRUE(ui.launcher.started[0].arguments.isEmpty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->orderFtp().isConnected());
}

TEST_F(LatestVersionTest, StandardDestinationIsOfferedWhateverTheCaseOnWindowsRules) {
  // The Windows rule on this machine's own folders: the standard destination
  // in capitals, the working folder as it is (lower case letters).
  const UpdatePlatform platform{QStringLiteral("latestVersionWeb.exe"), workingFolder().toUpper(),
                                Qt::CaseInsensitive};
  // Keeps the test meaningful: if the two strings were equal, an exact comparison would pass as
  // well.
  ASSERT_NE(platform.standardDestination, workingFolder());
  writeStandard();
  writeInstaller(kRunnable, platform);
  start(platform);

  ModalScript script([&](QDialog& dialog) {
    // A standard working folder selects Option1 and hides the path box and the note.
    EXPECT_TRUE(namedChild<QRadioButton>(dialog, "Option1")->isChecked());
    EXPECT_FALSE(namedChild<QLineEdit>(dialog, "Text2")->isVisible());
    EXPECT_TRUE(namedChild<QLabel>(dialog, "Label2")->text().isEmpty());
    namedChild<QPushButton>(dialog, "Command1")->click();
  });
  clickLatest();

  EXPECT_TRUE(script.ran());
  // The clipboard still gets the working folder, even though no note asks for pasting.
  EXPECT_EQ(ui.clipboard.contents, workingFolder());
  ASSERT_EQ(ui.launcher.started.size(), 1u);
  EXPECT_EQ(ui.launcher.started[0].program, installerPath(platform));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(LatestVersionTest, CancelAndEscStartNothingAndLeaveTheClipboard) {
  writeStandard();
  writeInstaller(kRunnable);
  start();
  // Both ways out are tried in turn on one window, resetting the clipboard each time.
  for (const bool escape : {false, true}) {
    ui.clipboard.contents = QStringLiteral("kept");
    ModalScript script([&](QDialog& dialog) {
      if (escape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
      } else {
        namedChild<QPushButton>(dialog, "Command2")->click();
      }
    });
    clickLatest();
    EXPECT_TRUE(script.ran()) << escape;
    EXPECT_EQ(ui.clipboard.contents, QStringLiteral("kept")) << escape;
    EXPECT_TRUE(ui.launcher.started.empty()) << escape;
    // The window stays shown, so the program remains open after a cancel.
    EXPECT_TRUE(form->isVisible()) << escape;
  }
}

TEST_F(LatestVersionTest, NoLooksForNothing) {
  writeStandard();
  start();
  ui.prompter.answers = {ui::Answer::No};
  // The script rejects the dialog if it ever opens; ran() staying false shows that No stops before
  // the dialog.
  ModalScript script([](QDialog& dialog) { dialog.reject(); });
  clickLatest();
  EXPECT_FALSE(script.ran());
  // The question only: the missing installer goes unnoticed.
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_TRUE(ui.launcher.started.empty());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(LatestVersionTest, AnInstallerThatIsMissingOrCannotRunIsReported) {
  writeStandard();
  start();
  struct Case {
    const char* what;
    std::function<void()> make;
    QString message;
  };
  const QString file = QStringLiteral("File: ") + installerPath();
  // Three states of the installer path: absent, a file without execute permission, and a folder;
  // the last two share one message.
  const Case cases[] = {
      {"missing", [] {},
       QStringLiteral("Latest Version Update File Not Found.") + kCrLf + kCrLf + file + ")"},
      {"not executable",
       [&] { writeInstaller(QFileDevice::ReadOwner | QFileDevice::WriteOwner); },
       QStringLiteral("Latest Version Update File Cannot Be Started.") + kCrLf + kCrLf + file + kCrLf +
           kCrLf +
           QStringLiteral("It must be a regular file that this user may run (on Linux: execute "
                          "permission, chmod +x).")},
      {"a folder", [&] { QDir().mkpath(installerPath()); },
       QStringLiteral("Latest Version Update File Cannot Be Started.") + kCrLf + kCrLf + file + kCrLf +
           kCrLf +
           QStringLiteral("It must be a regular file that this user may run (on Linux: execute "
                          "permission, chmod +x).")},
  };
  for (const Case& c : cases) {
    // Removes a file or folder left by the previous case, so each case starts with nothing at the
    // installer path.
    QFile::remove(installerPath());
    QDir(installerPath()).removeRecursively();
    c.make();
    ui.prompter.shown.clear();
    // The check comes after the question and before the dialog, so the dialog never opens and the
    // report is the second message.
    ModalScript script([](QDialog& dialog) { dialog.reject(); });
    clickLatest();
    EXPECT_FALSE(script.ran()) << c.what;
    ASSERT_EQ(ui.prompter.shown.size(), 2u) << c.what;
    EXPECT_EQ(ui.prompter.shown[1].text, c.message) << c.what;
    EXPECT_EQ(ui.prompter.shown[1].title, QStringLiteral("Update Bramlo")) << c.what;
    EXPECT_EQ(ui.prompter.shown[1].buttons, ui::Buttons::Ok) << c.what;
    EXPECT_TRUE(ui.launcher.started.empty()) << c.what;
    EXPECT_TRUE(form->isVisible()) << c.what;
  }
}

TEST_F(LatestVersionTest, AnInstallerTheSystemCannotStartKeepsTheProgramOpen) {
  writeStandard();
  writeInstaller(kRunnable);
  start();
  // The installer passes every check, but the launcher reports that it could not start it.
  ui.launcher.succeeds = false;
  ModalScript script([](QDialog& dialog) { namedChild<QPushButton>(dialog, "Command1")->click(); });
  clickLatest();
  EXPECT_TRUE(script.ran());
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  // The failure names the file, and the main window stays visible instead of closing.
  EXPECT_EQ(ui.prompter.shown[1].text, QStringLiteral("Latest Version Update File Could Not Be Started.") +
                                           kCrLf + kCrLf + QStringLiteral("File: ") + installerPath());
  EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace selfupdate
