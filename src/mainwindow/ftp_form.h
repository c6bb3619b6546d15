// The main window: the program itself. It loads the settings, keeps the
// order-server session, owns the two log boxes, the busy bracket, the
// periodic tick and the upload schedule, and starts every other feature from
// its buttons and menus.
//
// Controls carry their names as objectName ("Command2", "Text2", "mnuVM"),
// so features and tests find them with findChild.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <memory>

#include "core/app_settings.h"
#include "jet/dao.h"
#include "mainwindow/feature_hooks.h"
#include "mainwindow/log_box.h"
#include "mainwindow/tick_counter.h"
#include "mainwindow/upload_schedule.h"
#include "platform/ftp/ftp_client.h"
#include "platform/ui/services.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;

namespace mainwindow {

class ftpForm : public QMainWindow {
  Q_OBJECT

 public:
  // The program's title, also the title of message boxes without their own.
  static constexpr const char* kTitle = "Bramlo";
  static constexpr int kTickMilliseconds = 55000;

  explicit ftpForm(ui::Services services, QWidget* parent = nullptr);
  ~ftpForm() override;

  // Startup: schedule lists, clock, "Starting up" log, counters; then under
  // the startup error handler: tab 1 off, installation settings,
  // loadLocalControl, the Detail Mode lists, the record sources and the
  // salesperson list, loadOptions, ftpConnect, the status line. Call once,
  // right after construction.
  void Form_Load();

  // The features plugged into the window; set them before Form_Load.
  void setHooks(FeatureHooks hooks) { hooks_ = std::move(hooks); }
  FeatureHooks& hooks() { return hooks_; }

  core::AppSettings& settings() { return settings_; }
  platform::FtpClient& orderFtp() { return *orderFtp_; }
  platform::FtpClient& adminFtp() { return *adminFtp_; }
  LogBox& downloadLog() { return downloadLog_; }
  LogBox& processLog() { return processLog_; }
  ui::Services& services() { return services_; }
  // The record source for the sender look-ups of the order listing.
  jet::dao::DataControl& lookupData() { return Data1_; }

  // Shows or hides the progress line (Label5). A transfer shows it before
  // it starts and hides it when it is done.
  void showProgressLine(bool visible);

  // Busy bracket around every server operation: stops the tick and disables
  // the controls that start server work; endBusy undoes it except "Download
  // Orders", which only a listing that found order files enables.
  void beginBusy();
  void endBusy();

  // Logs orderFtp in with the order login. On success replaces downloadLog
  // and runs the tab-0 Refresh; on failure notes it in processLog and shows
  // the client's error. Returns whether the login succeeded.
  bool ftpConnect();
  // Logs orderFtp out; shows the client's error when that fails.
  void ftpDisconnect();

  // Detail Mode: the raw listing is shown too, and Frame1 is visible.
  bool detailMode() const;
  // Re-reads the two Detail Mode file lists from serverPath.
  void refreshFileLists();

  // The progress line: "45% (1024/2048)", repainted at once.
  void OnTransfer(int percentDone, double bytesDone, double bytesTotal);

  // Event handlers, named after their control.
  // Refresh, tab 0. When the order session is not logged in (the server was
  // down at startup) it logs in first; if that fails too, the failure is
  // shown and nothing is listed.
  void Command2_Click();
  void Command3_Click();  // Download Orders
  void Command4_Click();  // Print, tab 0
  void Command5_Click();  // Print, tab 1
  void Command7_Click();  // Refresh, tab 1
  void mnuVM_Click();     // Detail Mode
  void mnuUploadTime_Click();  // arm the scheduled upload
  void Check1_Click();    // schedule box changed
  void Timer1_Timer();    // periodic tick

  const TickCounter& ticks() const { return ticks_; }
  // The time of day chosen in the schedule lists.
  ScheduledTime scheduledTime() const;
  // "hh:mm AM/PM" of the clock's current time.
  QString clockText() const;

 protected:
  // Closing during a transfer asks whether to stop it. Yes stops it (see
  // FtpClient::requestAbort), and the window closes once the operation has
  // ended; No lets it go on.
  void closeEvent(QCloseEvent* event) override;
  // While "Orders to Process" is the current tab, Enter (not taken by a
  // focused button) presses Refresh and Esc presses Exit, as a dialog's
  // default and cancel buttons do.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildWindow();
  void buildMenus();
  QWidget* buildDownloadTab();
  QWidget* buildProcessTab();
  void fillScheduleLists();
  void fillSalespersonList();
  void showClock();
  void setStatusLine(const QString& text);
  void printLog(const LogBox& log, const QString& family);
  void startupError(const QString& number, const QString& description);
  // Logs orderFtp in; on failure notes it in processLog and shows the
  // client's error.
  bool logIn();
  // Called by either session while a transfer runs (FtpClient::OnWait), so
  // the window keeps painting and its clock moving: pending events are
  // handled, at most every few hundredths of a second, with input to the
  // window dropped except on its Exit buttons and the close box (the busy
  // bracket already blocks new work; nothing else may start mid-transfer).
  // A worker thread would give the same with more machinery: every
  // FtpClient caller would have to wait on it, and the busy state as it is
  // already keeps other work out.
  void keepPainting();
  void SSTab1_Click(int index);
  void setServerWorkEnabled(bool enabled);

  ui::Services services_;
  core::AppSettings settings_;
  FeatureHooks hooks_;
  std::unique_ptr<platform::FtpClient> orderFtp_;
  std::unique_ptr<platform::FtpClient> adminFtp_;
  jet::dao::DataControl Data1_;  // sender look-ups
  TickCounter ticks_;
  int currentTab_ = 0;
  // Set while OnTransfer lets events through; a close then asks first.
  bool inTransfer_ = false;
  // The user chose to stop a transfer and close; endBusy closes.
  bool closeWhenIdle_ = false;
  QElapsedTimer sinceEvents_;

  QLabel* Label1_ = nullptr;
  QLabel* Label6_ = nullptr;
  QGroupBox* Frame3_ = nullptr;
  QCheckBox* Check1_ = nullptr;
  QComboBox* Combo1_ = nullptr;
  QComboBox* Combo2_ = nullptr;
  QComboBox* Combo3_ = nullptr;
  QLabel* Label3_ = nullptr;
  QLabel* Label4_ = nullptr;
  QLabel* Label5_ = nullptr;
  QTabWidget* SSTab1_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  QPushButton* Command3_ = nullptr;
  QPushButton* Command4_ = nullptr;
  QPushButton* Command5_ = nullptr;
  QPushButton* Command6_ = nullptr;
  QPushButton* Command7_ = nullptr;
  QGroupBox* Frame1_ = nullptr;
  QListWidget* File1_ = nullptr;
  QListWidget* File2_ = nullptr;
  QComboBox* Combo5_ = nullptr;
  QTimer* Timer1_ = nullptr;
  QAction* mnuCreate_ = nullptr;
  QAction* mnuUpload_ = nullptr;
  QAction* mnuUploadTime_ = nullptr;
  QAction* mnuCreateSM_ = nullptr;
  QAction* mnuUploadSM_ = nullptr;
  QAction* mnuVM_ = nullptr;
  LogBox downloadLog_{nullptr};
  LogBox processLog_{nullptr};
};

}  // namespace mainwindow
