// The self-update plugged into the main window: the Utilities menu item
// mnuLatest runs it, and it closes the window as Exit does.
#pragma once

#include "mainwindow/ftp_form.h"
#include "selfupdate/latest_version.h"

namespace selfupdate {

class WindowSelfUpdate {
 public:
  // REQUIRES: `form` outlives this object.
  explicit WindowSelfUpdate(mainwindow::ftpForm& form,
                            const UpdatePlatform& platform = thisPlatform());

  // Connects mnuLatest.
  void install();

  LatestVersion& latestVersion() { return latest_; }

 private:
  mainwindow::ftpForm& form_;
  LatestVersion latest_;
};

}  // namespace selfupdate
