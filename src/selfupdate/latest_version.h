// "Update to latest version from server": confirms, checks that the
// installer of the latest release lies in the server folder, reminds the
// user where it must unpack to (putting the working folder on the
// clipboard), starts it without waiting and closes the main window.
#pragma once

#include <QString>
#include <functional>

#include "core/app_settings.h"
#include "platform/ui/services.h"
#include "selfupdate/update_platform.h"

class QWidget;

namespace selfupdate {

class LatestVersion {
 public:
  // `closeWindow` closes the main window through its normal closing steps.
  // REQUIRES: `settings`, the services and `dialogParent` outlive this object.
  LatestVersion(const core::AppSettings& settings, ui::Services services, QWidget* dialogParent,
                std::function<void()> closeWindow, const UpdatePlatform& platform = thisPlatform());

  void mnuLatest_Click();

  // serverPath + the installer's file name.
  QString installerPath() const;

 private:
  // A message box titled "Update Bramlo" naming the installer.
  void installerProblem(const QString& headline, const QString& tail);

  const core::AppSettings& settings_;
  ui::Services services_;
  QWidget* dialogParent_;
  std::function<void()> closeWindow_;
  const UpdatePlatform& platform_;
};

}  // namespace selfupdate
