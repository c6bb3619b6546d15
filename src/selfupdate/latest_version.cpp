/*
 * Runs the workstation update flow, where each stage can stop it: confirmation, installer checks,
 * the destination dialog, then the launch. Every failure reports through installerProblem and
 * returns before closeWindow_, so the main window stays open. The platform record supplies the
 * installer's name and the standard destination. installerPath reads settings_.serverPath at every
 * call, so it always uses the current value of the referenced settings.
 */
#include "selfupdate/latest_version.h"

#include <QFileInfo>

#include "selfupdate/vista_select_web.h"

namespace selfupdate {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kUpdateTitle = QStringLiteral("Update Bramlo");

}  // namespace

LatestVersion::LatestVersion(const core::AppSettings& settings, ui::Services services,
                             QWidget* dialogParent, std::function<void()> closeWindow,
                             const UpdatePlatform& platform)
    : settings_(settings),
      services_(services),
      dialogParent_(dialogParent),
      closeWindow_(std::move(closeWindow)),
      platform_(platform) {}

QString LatestVersion::installerPath() const {
  return QString::fromStdString(settings_.serverPath) + platform_.installerName;
}

// The file line always follows two blank lines. The tail is appended as given, so a caller wanting
// more text adds its own line breaks, or passes an empty string for none.
void LatestVersion::installerProblem(const QString& headline, const QString& tail) {
  services_.prompter.message(headline + kCrLf + kCrLf + QStringLiteral("File: ") + installerPath() + tail,
                             kUpdateTitle, ui::Buttons::Ok);
}

void LatestVersion::mnuLatest_Click() {
  const QString folder = workingFolder();
  const QString question =
      QStringLiteral("This will copy the latest version of the Bramlo Software") + kCrLf +
      QStringLiteral("from the 'server' to your workstation.") + kCrLf + kCrLf +
      QStringLiteral("Make sure to 'Unzip' to the following destination: ") + folder + kCrLf + kCrLf +
      QStringLiteral("OK to proceed ?");
  if (services_.prompter.message(question, QStringLiteral("Update My Workstation"),
                                 ui::Buttons::YesNo) != ui::Answer::Yes) {
    return;
  }

  // Built once and reused for the launch below, so the path that is started is the one that passed
  // both checks.
  const QFileInfo installer(installerPath());
  if (!installer.exists()) {
    // The message's single closing parenthesis is the original's.
    installerProblem(QStringLiteral("Latest Version Update File Not Found."), QStringLiteral(")"));
    return;
  }
  // Starting a folder or a file without execute permission would fail after
  // the window had closed, leaving the user with nothing running.
  if (!installer.isFile() || !installer.isExecutable()) {
    installerProblem(QStringLiteral("Latest Version Update File Cannot Be Started."),
                     kCrLf + kCrLf +
                         QStringLiteral("It must be a regular file that this user may run "
                                        "(on Linux: execute permission, chmod +x)."));
    return;
  }

  vistaSelectWeb dialog(services_.clipboard, dialogParent_);
  dialog.prepare(folder, platform_);
  // Cancel leaves before the launch, so the installer does not run and the window stays open.
  if (dialog.exec() != QDialog::Accepted) return;

  // The installer starts in the current folder, the same folder the dialog showed and put on the
  // clipboard.
  if (!services_.launcher.start(installer.filePath(), {}, folder)) {
    installerProblem(QStringLiteral("Latest Version Update File Could Not Be Started."), QString());
    return;
  }
  // Reached only after the launcher reported a successful start.
  closeWindow_();
}

}  // namespace selfupdate
