/*
 * Drives the salesperson upload menu item against a real FTP order server and a scripted prompter.
 * The tests check which numbered update files in the server folder are offered, in what order and
 * with which labels, what a Yes sends to the remote updates folder, and what the download log and
 * progress label show. Each test writes local files, then calls upload() with the answers the
 * prompter will give. questionsAsked() keeps only the Yes/No prompts, and question() builds their
 * expected text.
 */
#include "salesperson/salesperson_upload.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <filesystem>

#include "installation.h"
#include "salesperson/window_salesperson.h"
#include "support/ftp_server.h"
#include "support/scripted_ui.h"

namespace salesperson {
namespace {

using ui::Answer;

// The main window connected to a real order server, with the salesperson
// menu items installed. Its salesperson list is "All Salespersons", "Al",
// "Bea" and an empty entry.
class SalespersonUploadTest : public ::testing::Test {
 protected:
  // The updates/.keep file makes the remote updates folder exist so uploads can land in it;
  // AFailedUploadIsShownOnce removes that folder to force a failure.
  SalespersonUploadTest() {
    install.writeStandard(server.host(), "D0042", "orders-pw");
    server.writeFile("updates/.keep", "");
    form = std::make_unique<mainwindow::ftpForm>(ui.services());
    form->Form_Load();
    window = std::make_unique<WindowSalesperson>(*form);
    // Setting a known log text after loading lets tests prove that declining, or finding nothing,
    // leaves the log untouched.
    form->downloadLog().setText(QStringLiteral("earlier log"));
  }

  void writeServerFile(const QString& name, const QByteArray& content) {
    QFile f(install.serverPath() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }

  void upload(std::deque<Answer> answers) {
    // Clearing earlier prompts means shown holds only this upload's messages; the scripted answers
    // are consumed in order, one per question.
    ui.prompter.shown.clear();
    ui.prompter.answers = std::move(answers);
    form->findChild<QAction*>(QStringLiteral("mnuUploadSM"))->trigger();
  }

  QStringList questionsAsked() const {
    QStringList texts;
    for (const auto& m : ui.prompter.shown) {
      // Only Yes/No prompts are upload questions; Ok messages such as errors or the not-found
      // notice are left out.
      if (m.buttons == ui::Buttons::YesNo) texts << m.text;
    }
    return texts;
  }

  static QString question(const QString& label, const QString& file) {
    return "Upload Update File For: " + label + " to your web server.\r\n\r\nFile Name: " + file +
           "\r\n\r\nOK to proceed ?";
  }

  // Label5 is the upload progress label; tests read its last text even after it has been hidden
  // again.
  QLabel* progress() { return form->findChild<QLabel*>(QStringLiteral("Label5")); }

  testsupport::Installation install;
  testsupport::FtpTestServer server{{"D0042", "orders-pw", {}, {}}};
  testsupport::ScriptedServices ui;
  std::unique_ptr<mainwindow::ftpForm> form;
  std::unique_ptr<WindowSalesperson> window;
};

TEST_F(SalespersonUploadTest, DecliningEveryCandidateUploadsNothing) {
  // Written out of order and including 99, the working file, which is not offered.
  for (const char* name : {"mervod_update07.mdb", "mervod_update00.mdb", "mervod_update99.mdb",
                           "mervod_update02.mdb"}) {
    writeServerFile(QLatin1String(name), "db");
  }
  upload({Answer::No, Answer::No, Answer::No});
  // Questions follow ascending number: 00 is labelled ALL SALESPERSONS, 02 takes list entry Bea,
  // and 07, past the four list entries, gets an empty label after its number.
  EXPECT_EQ(questionsAsked(),
            QStringList({question("ALL SALESPERSONS", "mervod_update00.mdb"),
                         question("02: Bea", "mervod_update02.mdb"),
                         question("07: ", "mervod_update07.mdb")}));
  // Three No answers and no further message: declining every candidate raises no summary or error.
  EXPECT_EQ(ui.prompter.shown.size(), 3u);
  EXPECT_EQ(ui.prompter.shown[0].title, "Upload File");
  EXPECT_EQ(form->downloadLog().text(), "earlier log");
  EXPECT_FALSE(server.exists("updates/mervod_update02.mdb"));
  EXPECT_TRUE(progress()->isHidden());
}

TEST_F(SalespersonUploadTest, TheFirstYesIsUploadedAndReplacesTheRemoteFile) {
  writeServerFile(QStringLiteral("mervod_update00.mdb"), "all");
  writeServerFile(QStringLiteral("mervod_update01.mdb"), "first build");
  upload({Answer::No, Answer::Yes});
  EXPECT_EQ(questionsAsked().size(), 2);
  // The remote file is the one answered Yes; the declined 00 never reaches the server.
  EXPECT_EQ(server.readFile("updates/mervod_update01.mdb"), "first build");
  EXPECT_FALSE(server.exists("updates/mervod_update00.mdb"));
  EXPECT_EQ(form->downloadLog().text(),
            "Uploading Salesperson Update File ... please wait\r\n(This may take awhile for large files)  "
            "\r\nSalesperson Upload Complete");
  // The counts are bytes: "first build" is 11 bytes long, so the label ends at 100% (11/11).
  EXPECT_EQ(progress()->text(), "100% (11/11)");
  EXPECT_TRUE(progress()->isHidden());
  EXPECT_TRUE(form->findChild<QAction*>(QStringLiteral("mnuUploadSM"))->isEnabled());

  // A second upload of the same number overwrites the remote copy.
  writeServerFile(QStringLiteral("mervod_update01.mdb"), "second");
  upload({Answer::No, Answer::Yes});
  EXPECT_EQ(server.readFile("updates/mervod_update01.mdb"), "second");
}

TEST_F(SalespersonUploadTest, NamesWithoutANumberAreNotOffered) {
  // XY has no digits and 5 has only one, so only the two-digit 03 is a candidate.
  for (const char* name : {"mervod_updateXY.mdb", "mervod_update5.mdb", "mervod_update03.mdb"}) {
    writeServerFile(QLatin1String(name), "db");
  }
  upload({Answer::Yes});
  EXPECT_EQ(questionsAsked(), QStringList({question("03: ", "mervod_update03.mdb")}));
  // Skipped names are still reported in the log, after the normal upload lines.
  EXPECT_TRUE(form->downloadLog().text().contains(
      "\r\nNot offered (no salesperson number in the name): mervod_update5.mdb, mervod_updateXY.mdb"));
  EXPECT_TRUE(server.exists("updates/mervod_update03.mdb"));
}

TEST_F(SalespersonUploadTest, WithoutCandidatesNothingIsAsked) {
  upload({});
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, "No Salesperson Update Files Were Found");
  EXPECT_EQ(ui.prompter.shown[0].title, "Salesperson Update Files");

  // With only the working file present there is nothing to offer, yet, unlike the empty folder
  // above, no message is shown and the log stays as it was.
  writeServerFile(QStringLiteral("mervod_update99.mdb"), "working file");
  upload({});
  EXPECT_TRUE(ui.prompter.shown.empty());
  EXPECT_EQ(form->downloadLog().text(), "earlier log");
}

TEST_F(SalespersonUploadTest, AFailedUploadIsShownOnce) {
  // Without the remote updates folder, the upload itself fails after the question is answered Yes.
  std::filesystem::remove_all(server.root() / "updates");
  writeServerFile(QStringLiteral("mervod_update02.mdb"), "db");
  upload({Answer::Yes});
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  // The second message is the failure, shown once; its text ends with a closing parenthesis.
  EXPECT_EQ(ui.prompter.shown[1].title, "Bramlo");
  EXPECT_TRUE(ui.prompter.shown[1].text.endsWith(")")) << ui.prompter.shown[1].text.toStdString();
  // The log keeps the start lines but never gains the completion line.
  EXPECT_EQ(form->downloadLog().text(),
            "Uploading Salesperson Update File ... please wait\r\n(This may take awhile for large files)  ");
  EXPECT_TRUE(progress()->isHidden());
  // A failed upload leaves the local update file in the server folder.
  EXPECT_TRUE(QFile::exists(install.serverPath() + "/mervod_update02.mdb"));
}

TEST_F(SalespersonUploadTest, CreatingWithoutAWorkingFileShowsTheMessage) {
  ui.prompter.shown.clear();
  // With no working file in the server folder, the create item reports the same not-found message
  // as the upload item.
  form->findChild<QAction*>(QStringLiteral("mnuCreateSM"))->trigger();
  ASSERT_EQ(ui.prompter.shown.size(), 1u);
  EXPECT_EQ(ui.prompter.shown[0].text, "No Salesperson Update Files Were Found");
  EXPECT_EQ(ui.prompter.shown[0].title, "Salesperson Update Files");
}

}  // namespace
}  // namespace salesperson
