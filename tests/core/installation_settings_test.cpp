/*
 * Tests how bramlo.ini is read from the working folder into AppSettings. Values are kept exactly
 * as written. A bad line is an error that names the line but never a value. Missing hosting keys
 * are reported only later, by hostingLoginProblem. The file is flagged when its group or others
 * can read it. Each test switches the current folder to a fresh temporary one and switches back in
 * TearDown.
 */
#include "core/installation_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/temp_folder.h"

namespace core {
namespace {

// Runs each test in a fresh working folder, as the program reads bramlo.ini
// from there.
class InstallationSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous folder is saved so TearDown can restore it and later tests see the usual
    // working folder.
    previous_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.path().string()));
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  static void write(const QByteArray& text, QFileDevice::Permissions mode = QFileDevice::ReadOwner |
                                                                             QFileDevice::WriteOwner) {
    QFile f(kInstallationFile);
    // Inside a void helper, ASSERT returns only from write, not from the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    f.setPermissions(mode);
  }

  // Returns the InstallationError text, or "no error" when loading succeeds, so a case that
  // wrongly loads fails with a readable comparison.
  static std::string failure() {
    AppSettings s;
    try {
      loadInstallationSettings(s);
    } catch (const InstallationError& e) {
      return e.what();
    }
    return "no error";
  }

  std::string filePath() const { return dir_.file(kInstallationFile); }

 private:
  testsupport::TempFolder dir_;
  QString previous_;
};

// A value is the text after the first "=" to the line end, exactly as
// written: nothing an INI reader would take as syntax changes it.
TEST_F(InstallationSettings, ValuesAreTakenExactlyAsWritten) {
  struct Case {
    QByteArray line;
    std::string password;
  } cases[] = {
      {"adminPassword=pa;ssword", "pa;ssword"},
      {"adminPassword=back\\slash\\", "back\\slash\\"},
      {"adminPassword=trailing  ", "trailing  "},
      {"adminPassword=\"unclosed", "\"unclosed"},
      {"adminPassword=\"quoted\"", "\"quoted\""},
      {"adminPassword=a=b#c,d", "a=b#c,d"},
      {"adminPassword=crlf\r", "crlf"},
      {"  adminPassword =  lead", "  lead"},
      {"adminPassword=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    // The file starts with a UTF-8 byte order mark and a ";" comment, and holds a blank line and a
    // "#" line, all of which the loader skips. passwordPrefix=";" shows that a value which looks
    // like a comment start is kept. A "\r" ending the line is dropped, spaces around the key are
    // dropped, but spaces in the value are kept.
    write("\xEF\xBB\xBF; hosting login\n[General]\nsiteDomain=shop.test\n" + c.line +
          "\nadminUser=web admin\n\n# prefix\npasswordPrefix=;\n");
    AppSettings s;
    loadInstallationSettings(s);
    EXPECT_EQ(s.adminPassword, c.password);
    EXPECT_EQ(s.adminUser, "web admin");
    EXPECT_EQ(s.siteDomain, "shop.test");
    EXPECT_EQ(s.passwordPrefix, ";");
    EXPECT_EQ(s.installationFile, filePath());
    EXPECT_EQ(s.hostingLoginProblem(), "");
  }
  // Each write above used the owner-only default mode.
  EXPECT_FALSE(installationFileReadableByOthers());
}

TEST_F(InstallationSettings, BadLinesAreErrorsNamingTheLineButNoValue) {
  struct Case {
    QByteArray text;
    std::string error;
  } cases[] = {
      {"siteDomain=a\nadminpassword=topsecret\n", "bramlo.ini line 2: unknown setting \"adminpassword\"."},
      {"adminPassword=topsecret\nsiteDomain=a\r\nadminPassword=topsecret2\n",
       "bramlo.ini line 3: \"adminPassword\" is set a second time (first on line 1)."},
      {"siteDomain=a\n\ntopsecret\n", "bramlo.ini line 3: not a setting (no \"=\")."},
      {"[Hosting]\nsiteDomain=a\n", "bramlo.ini line 1: not a setting (no \"=\")."},
  };
  // Each case overwrites the file. Line numbers start at 1, blank lines count, and a CRLF line
  // counts as one. Keys are case-sensitive, and a section header other than [General] is not a
  // setting.
  for (const Case& c : cases) {
    write(c.text);
    EXPECT_EQ(failure(), c.error);
  }
}

// Only what the program needs at startup is demanded there: a missing file
// or hosting key is reported when a web upload asks for the login.
TEST_F(InstallationSettings, MissingKeysAreNamedWhenTheHostingLoginIsNeeded) {
  AppSettings none;
  // With no file, installationFile stays empty and no prefix is set. The message says the file is
  // not in the working folder and names siteDomain, the first key checked.
  loadInstallationSettings(none);
  EXPECT_EQ(none.installationFile, "");
  EXPECT_FALSE(none.passwordPrefix.has_value());
  EXPECT_EQ(none.hostingLoginProblem(),
            "The web update upload needs the hosting-server setting \"siteDomain\" in bramlo.ini, "
            "which is not in the working folder, and it is not set there. Add the line "
            "siteDomain=... to bramlo.ini and start the program again.");

  // With the file present, the message gives its full path and names adminPassword, the one
  // hosting key left unset.
  write("siteDomain=shop.test\nadminUser=webadmin\n");
  AppSettings partial;
  loadInstallationSettings(partial);
  EXPECT_EQ(partial.hostingLoginProblem(),
            "The web update upload needs the hosting-server setting \"adminPassword\" in " + filePath() +
                ", and it is not set there. Add the line adminPassword=... to bramlo.ini and start "
                "the program again.");
  EXPECT_FALSE(partial.passwordPrefix.has_value());
}

TEST_F(InstallationSettings, NoticesAFileItsGroupOrOthersCanRead) {
  // Either the group read bit or the others read bit alone is enough.
  for (const auto extra : {QFileDevice::ReadOther, QFileDevice::ReadGroup}) {
    write("siteDomain=a\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
    EXPECT_TRUE(installationFileReadableByOthers());
  }
}

}  // namespace
}  // namespace core
