/*
 * Builds a complete installation in a temporary folder for the window tests: work, server and
 * download folders, the two Jet databases written through the jet::dao engine, and bramlo.ini.
 * While an Installation lives, its work folder is the process's current folder, so the window
 * reads these files from there. writeStandard writes all three files with a working order login.
 * The other writers let tests build a broken installation piece by piece.
 */
#include "installation.h"

#include <QDir>
#include <QFile>
#include <filesystem>

#include "jet/dao.h"

namespace testsupport {

using jet::Value;
using jet::dao::DBEngine;

// root_ is declared before previousCurrent_, so the temporary folder exists before the three
// subfolders are made in it.
Installation::Installation() : previousCurrent_(QDir::currentPath()) {
  for (const char* folder : {"work", "server", "download"}) std::filesystem::create_directory(root_.path() / folder);
  QDir::setCurrent(workPath());
}

// The destructor body runs before root_ is destroyed, so the old folder is current again before
// the temporary one is removed.
Installation::~Installation() { QDir::setCurrent(previousCurrent_); }

void Installation::writeLocalControl(const Value& user, const Value& url, bool withRow) {
  auto db = DBEngine::CreateDatabase((workPath() + "/mvctl_web.mdb").toStdString(), jet::Format::Jet4);
  db->Execute(
      "CREATE TABLE LocalControl (server_path TEXT(255), download_path TEXT(255), "
      "Security_String1 TEXT(50), URL TEXT(100))");
  if (withRow) {
    db->Execute("INSERT INTO LocalControl VALUES (?, ?, ?, ?)",
                {Value::text(serverPath().toStdString()), Value::text(downloadPath().toStdString()),
                 user, url});
  }
  db->Close();
}

void Installation::writeDistributor(const std::vector<std::pair<int, Value>>& options,
                                    const std::vector<std::pair<int, Value>>& salespersons) {
  auto db = DBEngine::CreateDatabase((serverPath() + "/mervod.mdb").toStdString(), jet::Format::Jet4);
  db->Execute("CREATE TABLE Options_Other (ID_Number LONG, Description TEXT(50), Option_Value TEXT(100))");
  for (const auto& [id, value] : options) {
    db->Execute("INSERT INTO Options_Other VALUES (?, 'option', ?)", {Value::longInt(id), value});
  }
  db->Execute("CREATE TABLE salesman (S_Number LONG, s_desc TEXT(50))");
  for (const auto& [number, name] : salespersons) {
    db->Execute("INSERT INTO salesman VALUES (?, ?)", {Value::longInt(number), name});
  }
  db->Close();
}

void Installation::writeIni(const QByteArray& text) {
  QFile f(workPath() + "/bramlo.ini");
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text);
  f.close();
  // Owner-only permissions, so a standard installation raises no warning about others reading the
  // file.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Installation::writeStandard(const std::string& host, const std::string& user,
                                 const std::string& password) {
  writeIni("siteDomain=shop.test\nadminUser=webadmin\nadminPassword=hosting-pw\npasswordPrefix=#\n");
  writeLocalControl(Value::text(" olduser "), Value::text(" old.host "));
  // Rows 1100, 1101 and 1102 give host, user and password. The salesmen are out of order, padded
  // and null, so the form test can check sorting, trimming and the empty entry.
  writeDistributor({{1100, Value::text(host)},
                    {1101, Value::text(user)},
                    {1102, Value::text(password)},
                    {1114, Value::text("NFrozen")}},
                   {{2, Value::text(" Bea ")}, {1, Value::text("Al")}, {3, Value::null()}});
}

void Installation::touchServerFile(const QString& name) {
  QFile f(serverPath() + "/" + name);
  // Opening for writing creates the file empty, and the QFile closes it when it goes out of scope.
  f.open(QIODevice::WriteOnly);
}

}  // namespace testsupport
