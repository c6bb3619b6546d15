/*
 * Tests loadOptions reading Options_Other rows from the database at databasePath, and
 * loadLocalControl setting up the paths and a provisional login from mvctl_web.mdb. Both use Jet4
 * files built in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/local_control.h"
#include "core/options.h"
#include "jet/dao.h"
#include "support/temp_folder.h"

namespace core {
namespace {

using jet::Value;
using jet::dao::DBEngine;

// A distributor database whose Options_Other holds `rows` in stored order,
// replacing an earlier one.
std::string distributorWith(const testsupport::TempFolder& dir, const std::vector<std::pair<int, Value>>& rows) {
  const std::string path = dir.file("mervod.mdb");
  // The old file is removed first so each call starts from a fresh database.
  QFile::remove(QString::fromStdString(path));
  auto db = DBEngine::CreateDatabase(path, jet::Format::Jet4);
  db->Execute("CREATE TABLE Options_Other (ID_Number LONG, Description TEXT(30), Option_Value TEXT(100))");
  for (const auto& [id, value] : rows) {
    db->Execute("INSERT INTO Options_Other VALUES (?, 'x', ?)", {Value::longInt(id), value});
  }
  db->Close();
  return path;
}

TEST(LoadOptions, VisitsRowsInStoredOrder) {
  testsupport::TempFolder dir;
  AppSettings s;
  s.passwordPrefix = "#";
  s.databasePath = distributorWith(dir, {{1102, Value::text("own")}, {1101, Value::text("D7")},
                                         {1113, Value::text("3")}, {1128, Value::text("12")}});
  loadOptions(s);
  EXPECT_EQ(s.orderUser, "D7");
  // Row 1101 comes after 1102 here, so the password becomes the prefix plus the user, "#D7".
  EXPECT_EQ(s.orderPassword, "#D7");
  EXPECT_EQ(s.itemScopeOption, 3);
  EXPECT_EQ(s.customerUpdateCounter, 12);

  s.databasePath = distributorWith(dir, {{1101, Value::text("D7")}, {1102, Value::text("own")}});
  loadOptions(s);
  // This time 1102 comes last, so its own value stands. The counter is 0 because loadOptions
  // clears options whose row is gone.
  EXPECT_EQ(s.orderPassword, "own");
  EXPECT_EQ(s.customerUpdateCounter, 0);  // reset: the row is gone
}

TEST(LoadOptions, AFailureKeepsTheProvisionalLogin) {
  testsupport::TempFolder dir;
  const QString previous = QDir::currentPath();
  // loadLocalControl opens mvctl_web.mdb by a relative name, so the test switches into the
  // temporary folder and back right after.
  QDir::setCurrent(QString::fromStdString(dir.path().string()));
  {
    auto db = DBEngine::CreateDatabase("mvctl_web.mdb", jet::Format::Jet4);
    db->Execute("CREATE TABLE LocalControl (server_path TEXT(255), download_path TEXT(255), "
                "Security_String1 TEXT(50), URL TEXT(50))");
    db->Execute("INSERT INTO LocalControl VALUES (?, ?, ' old ', ' old.host ')",
                {Value::text(dir.path().string()), Value::text(" /tmp/orders ")});
    db->Close();
  }
  AppSettings s;
  s.passwordPrefix = "#";
  loadLocalControl(s);
  QDir::setCurrent(previous);
  // Both paths are trimmed and end in "/", and databasePath is serverPath plus "mervod.mdb". The
  // provisional login is trimmed from Security_String1 and URL, with the prefix put before the
  // user to form the password.
  EXPECT_EQ(s.serverPath, dir.path().string() + "/");
  EXPECT_EQ(s.downloadPath, "/tmp/orders/");
  EXPECT_EQ(s.databasePath, s.serverPath + "mervod.mdb");
  EXPECT_EQ(s.orderUser, "old");
  EXPECT_EQ(s.orderPassword, "#old");
  EXPECT_EQ(s.orderHost, "old.host");

  // This writes mervod.mdb into the folder that server_path named, which is where databasePath
  // points.
  distributorWith(dir, {{1100, Value::text("new.host")}, {1101, Value::null()}});
  try {
    loadOptions(s);
    ADD_FAILURE() << "a null user row must raise";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kInvalidUseOfNull);
  }
  // Row 1100 was read before the null 1101 raised, yet orderHost keeps its old value. So the login
  // is changed only after every row has passed.
  EXPECT_EQ(s.orderHost, "old.host");
  EXPECT_EQ(s.orderUser, "old");
}

}  // namespace
}  // namespace core
