/*
 * Opens the web update builder from the main window's menu. The action needs the web update
 * database file in the server folder. It then runs both schema checks and the dialog's load inside
 * one try, so a jet::Error from any of them is shown instead of the dialog.
 */
#include "webupdate/web_builder_menu.h"

#include <QAction>
#include <QString>
#include <filesystem>

#include "jet/error.h"
#include "mainwindow/ftp_form.h"
#include "webupdate/schema_upkeep.h"
#include "webupdate/web_builder_dialog.h"

namespace webupdate {

void mnuCreate_Click(const core::AppSettings& settings, ui::Prompter& prompter, QWidget* parent) {
  const std::string webDatabasePath = WebBuildFiles::in(settings.serverPath).webDatabasePath;
  std::error_code ec;
  // With an error_code this check never throws; an unreadable path or a folder of that name counts
  // as missing.
  if (!std::filesystem::is_regular_file(webDatabasePath, ec)) {
    prompter.message(QStringLiteral("Web Update File Not Found\r\n\r\n") +
                         QString::fromStdString(webDatabasePath),
                     QStringLiteral("File Not Found"), ui::Buttons::Ok);
    return;
  }
  webUpdate dialog(settings, prompter, parent);
  try {
    tableCheckOption(webDatabasePath, prompter);
    tableCheckCustOrder(webDatabasePath, prompter);
    dialog.Form_Load();
  } catch (const jet::Error& e) {
    prompter.message(QString::fromStdString(e.description()), QString::number(e.number()),
                     ui::Buttons::Ok);
    return;
  }
  // The scope is applied only after loading succeeded.
  dialog.setAllItems(settings.itemScopeOption != 0);
  dialog.exec();
}

void installWebBuilder(mainwindow::ftpForm& form) {
  auto* item = form.findChild<QAction*>(QStringLiteral("mnuCreate"));
  // The lambda holds form by reference and reads its settings afresh on each trigger.
  QObject::connect(item, &QAction::triggered, &form, [&form] {
    mnuCreate_Click(form.settings(), form.services().prompter, &form);
  });
}

}  // namespace webupdate
