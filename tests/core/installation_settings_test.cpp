#include "core/installation_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace core {
namespace {

// Runs each test in a fresh working folder, as the program reads bramlo.ini
// from there.
class InstallationSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    ASSERT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  static void write(const QByteArray& text, QFileDevice::Permissions mode = QFileDevice::ReadOwner |
                                                                             QFileDevice::WriteOwner) {
    QFile f(kInstallationFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    f.setPermissions(mode);
  }

  static std::string failure() {
    AppSettings s;
    try {
      loadInstallationSettings(s);
    } catch (const InstallationError& e) {
      return e.what();
    }
    return "no error";
  }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

TEST_F(InstallationSettings, ReadsTheFourKeys) {
  write("siteDomain=shop.test\nadminUser=webadmin\nadminPassword=\"pa,ss;w0rd\"\npasswordPrefix=#\n");
  AppSettings s;
  loadInstallationSettings(s);
  EXPECT_EQ(s.siteDomain, "shop.test");
  EXPECT_EQ(s.adminUser, "webadmin");
  EXPECT_EQ(s.adminPassword, "pa,ss;w0rd");
  EXPECT_EQ(s.passwordPrefix, "#");
  EXPECT_EQ(s.adminHost(), "ftp://shop.test/");
  EXPECT_FALSE(installationFileReadableByOthers());
}

TEST_F(InstallationSettings, ProblemsNameTheFileAndTheKeyButNoValue) {
  EXPECT_NE(failure().find("bramlo.ini was not found"), std::string::npos) << failure();

  write("siteDomain=shop.test\nadminUser=webadmin\npasswordPrefix=#\n");
  EXPECT_EQ(failure(), "bramlo.ini: the setting \"adminPassword\" is missing.");

  write("siteDomain=shop.test\nadminUser=webadmin\nadminPassword=topsecret\n");
  EXPECT_EQ(failure(), "bramlo.ini: the setting \"passwordPrefix\" is missing.");
  EXPECT_EQ(failure().find("topsecret"), std::string::npos);

  write("[General\nsiteDomain=shop.test\n");
  EXPECT_NE(failure().find("bramlo.ini"), std::string::npos) << failure();
}

TEST_F(InstallationSettings, NoticesAFileOthersCanRead) {
  write("siteDomain=a\nadminUser=b\nadminPassword=c\npasswordPrefix=d\n",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  EXPECT_TRUE(installationFileReadableByOthers());
}

}  // namespace
}  // namespace core
