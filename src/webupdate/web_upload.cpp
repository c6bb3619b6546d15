/*
 * Uploads the web update database over the main window's adminFtp session, either from the menu or
 * from the schedule. Both paths find the file with findWebUpdateFile and resolve the hosting login
 * with webUploadTarget, whose QString alternative carries why it failed. Both then share transfer,
 * which connects, uploads and disconnects inside the form's busy bracket. Only the manual path
 * asks first; its failures go to message boxes, while scheduled ones go to the log.
 */
#include "webupdate/web_upload.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLocale>

#include "mainwindow/ftp_error_text.h"

namespace webupdate {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kUploadTitle = QStringLiteral("Upload File");
const QString kNoFile = QStringLiteral("You must first create an update file from the tools menu.");

}  // namespace

WebUpload::WebUpload(mainwindow::ftpForm& form)
    : form_(form),
      ftp_(form.adminFtp()),
      log_(form.downloadLog()),
      progressLabel_(form.findChild<QLabel*>(QStringLiteral("Label5"))),
      scheduleBox_(form.findChild<QCheckBox*>(QStringLiteral("Check1"))) {}

QString WebUpload::timeText() const {
  // QLocale::c() keeps the AM/PM marker fixed whatever the system locale; the time comes from the
  // services clock.
  return QLocale::c().toString(form_.services().clock.now().time(), QStringLiteral("hh:mm:ss AP"));
}

void WebUpload::ftpConnectAdmin(const WebUploadTarget& target) {
  ftp_.host = target.host;
  ftp_.user = target.user;
  ftp_.password = target.password;
  // A refusal only shows the error text; transfer goes on to the upload regardless.
  if (ftp_.connect()) return;
  form_.services().prompter.message(mainwindow::ftpErrorText(ftp_),
                                    QLatin1String(mainwindow::ftpForm::kTitle), ui::Buttons::Ok);
}

void WebUpload::mnuUpload_Click() {
  ui::Prompter& prompter = form_.services().prompter;
  const std::optional<QString> localFile = findWebUpdateFile(form_.settings().serverPath);
  if (!localFile) {
    prompter.message(kNoFile, kUploadTitle, ui::Buttons::Ok);
    return;
  }
  const auto target = webUploadTarget(form_.settings());
  // A message in place of a target is shown, and nothing is sent.
  if (const QString* problem = std::get_if<QString>(&target)) {
    prompter.message(*problem, kUploadTitle, ui::Buttons::Ok);
    return;
  }
  if (prompter.message(QStringLiteral("You are about to upload a file to your web server. OK to proceed ?"),
                       kUploadTitle, ui::Buttons::YesNo) != ui::Answer::Yes) {
    return;
  }
  transfer(*localFile, std::get<WebUploadTarget>(target), Run::Manual);
}

void WebUpload::ftpUploadScheduled() {
  // setText starts the log afresh for each scheduled run, as transfer does for a manual one.
  log_.setText(timeText() + QStringLiteral("  - Begin Scheduled Web Upload"));
  const std::optional<QString> localFile = findWebUpdateFile(form_.settings().serverPath);
  if (!localFile) {
    log_.append(kCrLf + QStringLiteral("Update File Not Found - End Process"));
    return;
  }
  const auto target = webUploadTarget(form_.settings());
  if (const QString* problem = std::get_if<QString>(&target)) {
    // Settings are read at startup only, so the next tick would fail alike.
    log_.append(kCrLf + *problem);
  } else {
    transfer(*localFile, std::get<WebUploadTarget>(target), Run::Scheduled);
  }
  scheduleBox_->setChecked(false);
}

void WebUpload::transfer(const QString& localFile, const WebUploadTarget& target, Run run) {
  form_.beginBusy();
  const QString connecting = QStringLiteral("Connecting to FTP Server ... please wait");
  if (run == Run::Manual) {
    log_.setText(connecting);
  } else {
    log_.append(kCrLf + connecting);
  }
  ftpConnectAdmin(target);
  log_.append(kCrLf + QStringLiteral("Uploading Web Update File ... please wait"));
  ftp_.transferFlag = true;
  // The path is encoded with the file system's encoding, so a non-ASCII folder name reaches the
  // client as bytes it can open.
  ftp_.localFile = QFile::encodeName(localFile).toStdString();
  ftp_.remoteFile = target.remoteFile;
  progressLabel_->show();
  if (ftp_.upload()) {
    const QString complete = run == Run::Manual ? QStringLiteral("Upload Complete")
                                                : timeText() + QStringLiteral(" - Upload Complete");
    log_.append(kCrLf + complete);
  } else {
    reportFailure(run);
  }
  // Disconnect runs even after a failed upload, and its own failure is reported the same way.
  if (ftp_.disconnect()) {
    log_.append(kCrLf + QStringLiteral("FTP Upload Connection Closed"));
  } else {
    reportFailure(run);
  }
  progressLabel_->hide();
  form_.endBusy();
}

void WebUpload::reportFailure(Run run) {
  if (run == Run::Scheduled) {
    log_.append(kCrLf + mainwindow::ftpErrorText(ftp_));
  } else {
    form_.services().prompter.message(mainwindow::ftpErrorText(ftp_),
                                      QLatin1String(mainwindow::ftpForm::kTitle), ui::Buttons::Ok);
  }
}

}  // namespace webupdate
