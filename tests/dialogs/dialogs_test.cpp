/*
 * Tests the Settings and About dialogs that WindowDialogs puts on the main window's menus. Each
 * test starts the window on a standard installation and may change the local control database
 * first. It then fires a menu action, with a ModalScript that acts inside the modal dialog once it
 * opens. After the dialog closes, the test checks the messages the prompter recorded and the
 * LocalControl rows in the file. Those rows are written and read through the database engine
 * directly, apart from the dialog.
 */
#include "dialogs/window_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "installation.h"
#include "jet/dao.h"
#include "readback.h"
#include "support/modal_dialog.h"
#include "support/scripted_ui.h"

namespace dialogs {
namespace {

using jet::Value;
using testsupport::ModalScript;
using testsupport::namedChild;

class DialogsTest : public ::testing::Test {
 protected:
  // The main window started on a standard installation (its order server is
  // not running), with the two dialogs on its menus.
  void start() {
    // The Settings test expects this host and user back in its read-only login boxes.
    install.writeStandard("127.0.0.1:1", "D0042", "orders-pw");
    form = std::make_unique<mainwindow::ftpForm>(ui.services());
    dialogs = std::make_unique<WindowDialogs>(*form);
    dialogs->install();
    form->show();
    // Messages are cleared after startup, so each test sees only the messages its own steps cause.
    form->Form_Load();
    ui.prompter.shown.clear();
  }

  std::string controlPath() const { return (install.workPath() + "/mvctl_web.mdb").toStdString(); }
  // Opens, runs and closes the control database before any dialog opens it, so the dialog reads
  // the change from the file.
  void executeOnControl(const std::string& sql, const jet::dao::Params& params = {}) {
    auto db = jet::dao::DBEngine::OpenDatabase(controlPath());
    db->Execute(sql, params);
    db->Close();
  }
  // Finds the menu action by object name and fires it as a click would.
  void trigger(const char* menuItem) { namedChild<QAction>(*form, menuItem)->trigger(); }

  // Replaces the text of a path box as the user would: select all, type.
  static void retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    // Typing goes through key events, so the box's own input limits apply as they would for a
    // user.
    QTest::keyClicks(box, text);
  }
  static QString boxText(QDialog& dialog, const char* name) {
    return namedChild<QLineEdit>(dialog, name)->text();
  }

  testsupport::Installation install;
  testsupport::ScriptedServices ui;
  std::unique_ptr<mainwindow::ftpForm> form;
  std::unique_ptr<WindowDialogs> dialogs;
};

TEST_F(DialogsTest, SettingsShowsTheFirstRowAndTheLoginInForce) {
  start();
  // The script runs while the dialog is modal. If no dialog opens, ran() stays false.
  ModalScript script([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), QStringLiteral("frmSettings"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    // There must be no close button in the title bar.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(boxText(dialog, "Text1"), install.serverPath());
    EXPECT_EQ(boxText(dialog, "Text2"), install.downloadPath());
    // Options 1100 and 1101, not LocalControl's URL and Security_String1.
    EXPECT_EQ(boxText(dialog, "Text4"), QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(boxText(dialog, "Text5"), QStringLiteral("D0042"));
    EXPECT_FALSE(namedChild<QLineEdit>(dialog, "Text1")->isReadOnly());
    EXPECT_FALSE(namedChild<QLineEdit>(dialog, "Text2")->isReadOnly());
    // The login boxes show the values in force and cannot be edited in this dialog.
    EXPECT_TRUE(namedChild<QLineEdit>(dialog, "Text4")->isReadOnly());
    EXPECT_TRUE(namedChild<QLineEdit>(dialog, "Text5")->isReadOnly());
    // The standard installation has a single LocalControl row.
    EXPECT_EQ(namedChild<QLabel>(dialog, "Data1Caption")->text(), QStringLiteral("Row 1 of 1"));
    // OK is the only way out.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Escape leaves the dialog open, so pressing Command1 is the way out.
    EXPECT_TRUE(dialog.isVisible());
    namedChild<QPushButton>(dialog, "Command1")->click();
  });
  trigger("mnuSettings");
  EXPECT_TRUE(script.ran());
  // No other message was shown along the way.
  EXPECT_TRUE(ui.prompter.shown.empty());
}

TEST_F(DialogsTest, TypingStopsAtFiftyCharactersWhileLongerStoredFoldersShowWhole) {
  start();
  // Sixty characters, ten over what typing allows.
  const std::string stored = std::string(60, 'd');
  // The server folder starts short, whatever the temporary folder's length.
  executeOnControl("UPDATE LocalControl SET server_path = ?, download_path = ?",
                   {Value::text("/srv"), Value::text(stored)});
  ModalScript script([&](QDialog& dialog) {
    retype(namedChild<QLineEdit>(dialog, "Text1"), QString(60, QLatin1Char('x')));
    // Typing sixty x's keeps the first fifty.
    EXPECT_EQ(boxText(dialog, "Text1"), QString(50, QLatin1Char('x')));
    auto* text2 = namedChild<QLineEdit>(dialog, "Text2");
    // A stored value over the limit is shown in full. Typing at its end adds nothing, so it stays
    // at sixty characters.
    EXPECT_EQ(text2->text(), QString::fromStdString(stored));
    text2->setFocus();
    text2->end(false);
    QTest::keyClicks(text2, QStringLiteral("ddd"));
    EXPECT_EQ(text2->text(), QString::fromStdString(stored));
    namedChild<QPushButton>(dialog, "Command1")->click();
  });
  trigger("mnuSettings");
  EXPECT_TRUE(script.ran());
  // Only server_path changed. The sixty-character download folder is written back whole, and the
  // login columns keep what the installation wrote, surrounding spaces included.
  readback::expectTableReads(controlPath(), "LocalControl",
                             {{"server_path", "download_path", "Security_String1", "URL"},
                              {std::string(50, 'x'), stored, " olduser ", " old.host "}});
}

TEST_F(DialogsTest, OkStoresAnEditedDownloadFolderAtOnceWhileTheProgramKeepsTheOldOne) {
  start();
  // The window's loaded download folder, read before the dialog runs.
  const std::string before = form->settings().downloadPath;
  const std::string server = install.serverPath().toStdString();
  ModalScript script([&](QDialog& dialog) {
    retype(namedChild<QLineEdit>(dialog, "Text2"), QStringLiteral("/srv/orders/new"));
    namedChild<QPushButton>(dialog, "Command1")->click();
  });
  trigger("mnuSettings");
  EXPECT_TRUE(script.ran());
  // The file holds the new folder while the window's settings still hold the old one.
  readback::expectTableReads(controlPath(), "LocalControl",
                             {{"server_path", "download_path", "Security_String1", "URL"},
                              {server, "/srv/orders/new", " olduser ", " old.host "}});
  EXPECT_EQ(form->settings().downloadPath, before);
}

TEST_F(DialogsTest, MovingBetweenRowsKeepsTheEditsOfBoth) {
  start();
  // A second control row, so the navigation buttons have somewhere to go.
  executeOnControl("INSERT INTO LocalControl VALUES ('/second/server', '/second/download', 'u2', 'h2')");
  ModalScript script([&](QDialog& dialog) {
    const auto press = [&](const char* name) { namedChild<QToolButton>(dialog, name)->click(); };
    retype(namedChild<QLineEdit>(dialog, "Text1"), QStringLiteral("/first/edited"));
    // Next shows row 2's stored values. The edit made on row 1 is held by the dialog.
    press("Data1Next");
    EXPECT_EQ(namedChild<QLabel>(dialog, "Data1Caption")->text(), QStringLiteral("Row 2 of 2"));
    EXPECT_EQ(boxText(dialog, "Text1"), QStringLiteral("/second/server"));
    retype(namedChild<QLineEdit>(dialog, "Text2"), QStringLiteral("/second/edited"));
    // Past the last row stays on it; back to the first shows its edit.
    press("Data1Next");
    EXPECT_EQ(boxText(dialog, "Text2"), QStringLiteral("/second/edited"));
    // Two presses, because the extra Next did not move. From row 2 the first press reaches row 1
    // and the second stays there.
    press("Data1Previous");
    press("Data1Previous");
    EXPECT_EQ(namedChild<QLabel>(dialog, "Data1Caption")->text(), QStringLiteral("Row 1 of 2"));
    EXPECT_EQ(boxText(dialog, "Text1"), QStringLiteral("/first/edited"));
    // Last returns to row 2, whose Text1 now gets an edit on top of the Text2 edit.
    press("Data1Last");
    retype(namedChild<QLineEdit>(dialog, "Text1"), QStringLiteral("/second/also"));
    namedChild<QPushButton>(dialog, "Command1")->click();
  });
  trigger("mnuSettings");
  EXPECT_TRUE(script.ran());
  // OK writes the edits of every row. Row 1 keeps its old download folder and login. Row 2 gets
  // both edits and keeps u2 and h2.
  readback::expectTableReads(controlPath(), "LocalControl",
                             {{"server_path", "download_path", "Security_String1", "URL"},
                              {"/first/edited", install.downloadPath().toStdString(), " olduser ", " old.host "},
                              {"/second/also", "/second/edited", "u2", "h2"}});
}

TEST_F(DialogsTest, AnUnreadableControlDatabaseIsReportedAndTheProgramGoesOn) {
  // Each case spoils the control database in its own way and gives the error number expected in
  // the message title.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int number;
  };
  const Case cases[] = {
      {"missing", [this] { QFile::remove(QString::fromStdString(controlPath())); }, 3024},
      {"not a database",
       [this] {
         QFile f(QString::fromStdString(controlPath()));
         f.open(QIODevice::WriteOnly | QIODevice::Truncate);
         f.write(QByteArray(4096, 'z'));
       },
       3343},
      {"no LocalControl table",
       [this] {
         QFile::remove(QString::fromStdString(controlPath()));
         jet::dao::DBEngine::CreateDatabase(controlPath(), jet::Format::Jet4)->Close();
       },
       3078},
      {"no row", [this] { executeOnControl("DELETE FROM LocalControl"); }, 3021},
  };
  start();
  const QString file = QDir::toNativeSeparators(install.workPath() + "/mvctl_web.mdb");
  for (const Case& c : cases) {
    // Each case rebuilds the control database from scratch before spoiling it, so no case depends
    // on damage left by another.
    QFile::remove(QString::fromStdString(controlPath()));
    install.writeLocalControl(Value::text("u"), Value::text("h"));
    c.spoil();
    ui.prompter.shown.clear();
    // If a dialog did open, the script closes it; the check below expects that it never runs.
    ModalScript script([](QDialog& dialog) { dialog.accept(); });
    trigger("mnuSettings");
    EXPECT_FALSE(script.ran()) << c.what;
    // Exactly one message, the error.
    ASSERT_EQ(ui.prompter.shown.size(), 1u) << c.what;
    EXPECT_EQ(ui.prompter.shown[0].title, QStringLiteral("Error %1").arg(c.number)) << c.what;
    // The text starts with a fixed sentence, a blank line, the file's path in native separators
    // and a line break. What follows is not checked.
    EXPECT_TRUE(ui.prompter.shown[0].text.startsWith(
        QStringLiteral("The settings cannot be shown: the local control database could not be "
                       "read.\r\n\r\nFile: ") + file + "\r\n"))
        << c.what << ": " << ui.prompter.shown[0].text.toStdString();
    EXPECT_TRUE(form->isVisible()) << c.what;
  }
}

TEST_F(DialogsTest, AboutShowsTheVersionAndReleaseDateOfTheBuild) {
  start();
  ModalScript script([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), QStringLiteral("About"));
    // The title is a single space.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(" "));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // A fixed-size layout, so the dialog cannot be resized.
    EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(namedChild<QLabel>(dialog, "lblTitle")->text(),
              QStringLiteral("BRAMLO  Windows XP / VISTA / 7"));
    // The version and the date come from build macros, so the expected text follows each build.
    EXPECT_EQ(namedChild<QLabel>(dialog, "lblVersion")->text(),
              QStringLiteral("Version: " BRAMLO_EXPECTED_VERSION));
    auto* date = namedChild<QLabel>(dialog, "lblDate");
    EXPECT_EQ(date->text(), QStringLiteral(BRAMLO_EXPECTED_RELEASE_DATE));
    EXPECT_TRUE(date->alignment() & Qt::AlignRight);
    auto* ok = namedChild<QPushButton>(dialog, "cmdOK");
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    ok->click();
  });
  trigger("mnuAbout");
  EXPECT_TRUE(script.ran());
}

}  // namespace
}  // namespace dialogs
