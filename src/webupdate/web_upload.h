// The web update uploads: the manual one from the Tools menu (mnuUpload) and
// the scheduled one the tick starts (ftpUploadScheduled). Both log in with
// ftpConnectAdmin and send the database through the same transfer on the
// window's adminFtp session, a safe replace (transferFlag), so the web shop
// never reads half a database and a failed upload leaves the old one there.
// The order-server session is not touched.
#pragma once

#include <QString>

#include "mainwindow/ftp_form.h"
#include "webupdate/web_upload_target.h"

class QCheckBox;
class QLabel;

namespace webupdate {

class WebUpload {
 public:
  // REQUIRES: `form` outlives this object.
  explicit WebUpload(mainwindow::ftpForm& form);

  // The manual upload: asks first, shows failures in message boxes.
  void mnuUpload_Click();
  // The unattended upload: time-stamped log lines, failures written to the
  // log. Disarms the schedule after every attempt that found the database;
  // leaves it armed when the database is missing.
  void ftpUploadScheduled();
  // Logs adminFtp in with the hosting login; a refusal is shown in a message
  // box, and the caller carries on either way.
  void ftpConnectAdmin(const WebUploadTarget& target);

 private:
  enum class Run { Manual, Scheduled };

  // Connect, upload, disconnect, within the busy bracket and with the
  // progress label shown.
  void transfer(const QString& localFile, const WebUploadTarget& target, Run run);
  // A failed call of adminFtp: a message box for a manual run, a log line
  // for a scheduled one.
  void reportFailure(Run run);
  // "hh:mm:ss AM/PM" of the clock's current time.
  QString timeText() const;

  mainwindow::ftpForm& form_;
  platform::FtpClient& ftp_;
  mainwindow::LogBox& log_;
  QLabel* progressLabel_;
  QCheckBox* scheduleBox_;
};

}  // namespace webupdate
