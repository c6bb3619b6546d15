// The Settings and About dialogs plugged into the main window's Tools and
// Help menus.
#pragma once

#include "mainwindow/ftp_form.h"

namespace dialogs {

class WindowDialogs {
 public:
  // REQUIRES: `form` outlives this object.
  explicit WindowDialogs(mainwindow::ftpForm& form) : form_(form) {}

  // Connects mnuSettings and mnuAbout.
  void install();

  // Opens Settings on the local control database with the login loaded at
  // startup; a database that cannot be read is reported instead.
  void mnuSettings_Click();
  void mnuAbout_Click();

 private:
  mainwindow::ftpForm& form_;
};

}  // namespace dialogs
