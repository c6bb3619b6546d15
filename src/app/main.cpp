// The bramlo program: the main window is the program, and closing it ends
// the run. Everything is read from the working folder (mvctl_web.mdb,
// bramlo.ini); nothing comes from the command line or the environment.
#include <QApplication>

#include "customer/window_customer.h"
#include "dialogs/window_dialogs.h"
#include "intake/window_intake.h"
#include "mainwindow/ftp_form.h"
#include "platform/ui/message_box_prompter.h"
#include "salesperson/window_salesperson.h"
#include "selfupdate/window_self_update.h"
#include "webupdate/web_builder_menu.h"
#include "webupdate/web_upload_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QLatin1String(mainwindow::ftpForm::kTitle));

  ui::MessageBoxPrompter prompter;
  ui::SystemClock clock;
  ui::DefaultPrinter printer;
  ui::ProcessLauncher launcher;
  ui::SystemClipboard clipboard;
  mainwindow::ftpForm window(ui::Services{prompter, clock, printer, launcher, clipboard});
  prompter.setParent(&window);
  intake::WindowIntake orders(window);
  orders.install(window.hooks());
  webupdate::WindowWebUpload webUpload(window);
  salesperson::WindowSalesperson salespersonFiles(window);
  webupdate::installWebBuilder(window);
  customer::WindowCustomer customerFiles(window);
  selfupdate::WindowSelfUpdate latest(window);
  latest.install();
  dialogs::WindowDialogs dialogs(window);
  dialogs.install();
  window.show();
  window.Form_Load();
  return app.exec();
}
