// The main window: the program itself. It loads the settings, keeps the
// order-server session, owns the two log boxes, the busy bracket, the
// periodic tick and the upload schedule, and starts every other feature from
// its buttons and menus.
//
// Controls carry their names as objectName ("Command2", "Text2", "mnuVM"),
// so features and tests find them with findChild.
#pragma once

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
  void Command2_Click();  // Refresh, tab 0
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
  void closeEvent(QCloseEvent* event) override;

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
  void SSTab1_Click(int index);
  void setServerWorkEnabled(bool enabled);

  ui::Services services_;
  core::AppSettings settings_;
  FeatureHooks hooks_;
  std::unique_ptr<platform::FtpClient> orderFtp_;
  std::unique_ptr<platform::FtpClient> adminFtp_;
  jet::dao::DataControl Data1_;  // sender look-ups
  jet::dao::DataControl Data2_;  // salesperson list
  TickCounter ticks_;
  int currentTab_ = 0;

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
