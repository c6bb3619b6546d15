/*
 * Connects the Settings and About menu items to their handlers and runs each dialog modally as a
 * local object. Settings is loaded before it is shown. A jet::Error from Form_Load ends the
 * command with a message that names the local control file's full path. Only a loaded dialog gets
 * the startup login and is run.
 */
#include "dialogs/window_dialogs.h"

#include <QAction>
#include <QDir>

#include "core/local_control.h"
#include "dialogs/about.h"
#include "dialogs/frm_settings.h"

namespace dialogs {

void WindowDialogs::install() {
  auto* mnuSettings = form_.findChild<QAction*>(QStringLiteral("mnuSettings"));
  QObject::connect(mnuSettings, &QAction::triggered, &form_, [this] { mnuSettings_Click(); });
  auto* mnuAbout = form_.findChild<QAction*>(QStringLiteral("mnuAbout"));
  QObject::connect(mnuAbout, &QAction::triggered, &form_, [this] { mnuAbout_Click(); });
}

void WindowDialogs::mnuSettings_Click() {
  ui::Prompter& prompter = form_.services().prompter;
  frmSettings dialog(prompter, &form_);
  try {
    dialog.Form_Load();
  } catch (const jet::Error& e) {
    // The file name is resolved against the current working folder and shown with native
    // separators, so the message names the exact file that could not be read.
    const QString file =
        QDir::toNativeSeparators(QDir::current().absoluteFilePath(QLatin1String(core::kLocalControlFile)));
    prompter.message(QStringLiteral("The settings cannot be shown: the local control database could "
                                    "not be read.\r\n\r\nFile: %1\r\n%2")
                         .arg(file, QString::fromStdString(e.description())),
                     QStringLiteral("Error %1").arg(e.number()), ui::Buttons::Ok);
    return;
  }
  const core::AppSettings& settings = form_.settings();
  dialog.showLogin(QString::fromStdString(settings.orderHost), QString::fromStdString(settings.orderUser));
  dialog.exec();
}

void WindowDialogs::mnuAbout_Click() {
  About dialog(&form_);
  dialog.exec();
}

}  // namespace dialogs
