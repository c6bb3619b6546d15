// The About dialog: the program's name, its version and release date from
// the build, the copyright and the maker's details.
#pragma once

#include <QDialog>

namespace dialogs {

class About : public QDialog {
 public:
  explicit About(QWidget* parent = nullptr);

  // "Version: " + major.minor.revision of this build.
  static QString versionLine();
};

}  // namespace dialogs
