// A complete installation in a temporary folder, made through our engine:
// work/ (mvctl_web.mdb, bramlo.ini), server/ (mervod.mdb), download/.
// The constructor makes the working folder the process's current folder
// (the program reads its files from there); the destructor restores it.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/value.h"
#include "support/temp_folder.h"

namespace testsupport {

class Installation {
 public:
  Installation();
  ~Installation();

  QString workPath() const { return QString::fromStdString(root_.file("work")); }
  QString serverPath() const { return QString::fromStdString(root_.file("server")); }
  QString downloadPath() const { return QString::fromStdString(root_.file("download")); }

  // mvctl_web.mdb with one LocalControl row pointing at server/ and
  // download/ (or none when `withRow` is false).
  void writeLocalControl(const jet::Value& user, const jet::Value& url, bool withRow = true);
  // mervod.mdb with Options_Other (rows in the given order) and salesman.
  void writeDistributor(const std::vector<std::pair<int, jet::Value>>& options,
                        const std::vector<std::pair<int, jet::Value>>& salespersons);
  // bramlo.ini with the given text, readable by its owner only.
  void writeIni(const QByteArray& text);
  // The usual files: a login for the order server at `host`.
  void writeStandard(const std::string& host, const std::string& user, const std::string& password);
  // An empty file in the server folder.
  void touchServerFile(const QString& name);

 private:
  TempFolder root_;
  QString previousCurrent_;
};

}  // namespace testsupport
