/*
 * Connects the three customer menu items of the main window and opens their dialogs. The create
 * and setup handlers build a modal dialog on each click, and any jet::Error from building or
 * running it is shown in a message box titled with the error number. The upload item goes straight
 * to the CustomerUpload member, which is built on the same form.
 */
#include "customer/window_customer.h"

#include <QAction>

#include "core/local_control.h"
#include "customer/c_create_setup.h"
#include "customer/cust_update.h"

namespace customer {

WindowCustomer::WindowCustomer(mainwindow::ftpForm& form) : form_(form), upload_(form) {
  // The handlers capture `this`, and the connections live as long as `form`, so this object must
  // outlive the form's actions.
  const auto connectItem = [&form](const char* name, auto handler) {
    auto* item = form.findChild<QAction*>(QLatin1String(name));
    QObject::connect(item, &QAction::triggered, &form, handler);
  };
  connectItem("mnuCCreate", [this] { mnuCCreate_Click(); });
  connectItem("mnuCSetup", [this] { mnuCSetup_Click(); });
  connectItem("mnuUpC", [this] { upload_.mnuUpC_Click(); });
}

void WindowCustomer::showError(const jet::Error& e) {
  form_.services().prompter.message(QString::fromStdString(e.description()),
                                    QStringLiteral("Error ") + QString::number(e.number()), ui::Buttons::Ok);
}

void WindowCustomer::mnuCCreate_Click() {
  try {
    // Copies the startup settings and refreshes only the copy from LocalControl. The dialog gets
    // the current server folder, while form_.settings() stays unchanged.
    core::AppSettings current = form_.settings();
    core::loadLocalControl(current);
    custUpdate dialog(current.serverPath, form_.settings(), form_.services().prompter, &form_);
    dialog.exec();
  } catch (const jet::Error& e) {
    showError(e);
  }
}

void WindowCustomer::mnuCSetup_Click() {
  try {
    const core::AppSettings& settings = form_.settings();
    C_CreateSetup dialog(settings.serverPath, settings.databasePath, form_.services().prompter, &form_);
    dialog.exec();
  } catch (const jet::Error& e) {
    showError(e);
  }
}

}  // namespace customer
