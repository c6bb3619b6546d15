// The seams where the order-intake and web-upload features plug into the
// main window. Each is set by the feature that provides it; an unset hook
// means the feature is not part of this build.
#pragma once

#include <functional>

namespace mainwindow {

struct FeatureHooks {
  // Lists the order server's root folder into downloadLog and orderListing.
  // Called inside the busy bracket; ends it (endBusy) itself.
  std::function<void()> ftpListing;
  // Downloads the listed order files; called inside the busy bracket.
  std::function<void()> ftpDownloadFiles;
  // Rebuilds the order report in processLog from the download folder.
  std::function<void()> checkFiles;
  // The unattended web upload, called by a tick once the armed time has
  // come. Unchecks the schedule box after an upload attempt.
  std::function<void()> ftpUploadScheduled;
};

}  // namespace mainwindow
