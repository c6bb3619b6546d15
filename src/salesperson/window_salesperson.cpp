/*
 * Wires the main form's two salesperson menu actions to handlers. Creating opens the smanPrompt
 * dialog only when the working file exists in the server folder. Uploading is handed straight to
 * the upload member built from the same form. The lambdas capture this and stay connected while
 * the form lives.
 */
#include "salesperson/window_salesperson.h"

#include <QAction>
#include <QFileInfo>

#include "salesperson/salesperson_build.h"
#include "salesperson/sman_prompt.h"

namespace salesperson {

WindowSalesperson::WindowSalesperson(mainwindow::ftpForm& form) : form_(form), upload_(form) {
  QObject::connect(form.findChild<QAction*>(QStringLiteral("mnuCreateSM")), &QAction::triggered, &form,
                   [this] { mnuCreateSM_Click(); });
  QObject::connect(form.findChild<QAction*>(QStringLiteral("mnuUploadSM")), &QAction::triggered, &form,
                   [this] { mnuUploadSM_Click(); });
}

void WindowSalesperson::mnuCreateSM_Click() {
  const core::AppSettings& settings = form_.settings();
  ui::Prompter& prompter = form_.services().prompter;
  // The path is built by plain concatenation, so serverPath has to end with a separator for the
  // check to look inside that folder.
  if (!QFileInfo::exists(QString::fromStdString(settings.serverPath + kWorkFileName))) {
    prompter.message(QStringLiteral("No Salesperson Update Files Were Found"),
                     QStringLiteral("Salesperson Update Files"), ui::Buttons::Ok);
    return;
  }
  smanPrompt dialog(settings.serverPath, settings.databasePath, form_.services(), &form_);
  try {
    // If loading raises a jet::Error, the message shows its description, titled with its number,
    // and the dialog never opens.
    dialog.Form_Load();
  } catch (const jet::Error& e) {
    prompter.message(QString::fromStdString(e.description()),
                     QStringLiteral("Error %1").arg(e.number()), ui::Buttons::Ok);
    return;
  }
  dialog.exec();
}

}  // namespace salesperson
