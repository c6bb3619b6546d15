/*
 * Uploads custUpdate.mdb and any pending setup files to the server through the form's order FTP
 * client, then records the new update number and removes older updates from the remote folder.
 * mnuUpC_Click drives the whole path. It checks that the local database exists, uploads the files
 * File2 lists, asks for confirmation and uploads under a numbered name. It then advances
 * customerUpdateCounter, stores it as option 1128, lists the remote .mdb files and deletes every
 * file but the new one. ftpListUpdates must run before ftpDeleteUpdates, which works only from the
 * listing and count it stores.
 */
#include "customer/customer_upload.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>

#include "core/field_format.h"
#include "jet/dao.h"
#include "mainwindow/ftp_error_text.h"

namespace customer {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string numberedFileName(long long number) { return "custUpdateNew" + core::zeroPad(number, 5) + ".mdb"; }

CustomerUpload::CustomerUpload(mainwindow::ftpForm& form)
    : form_(form),
      File2_(form.findChild<QListWidget*>(QStringLiteral("File2"))),
      Label5_(form.findChild<QLabel*>(QStringLiteral("Label5"))) {}

void CustomerUpload::message(const QString& text, const QString& title) {
  form_.services().prompter.message(text, title, ui::Buttons::Ok);
}

// Raises transferFlag only for this upload and then restores the caller's value. Label5 is shown
// here but never hidden, so each caller hides it.
bool CustomerUpload::upload(const std::string& localPath, const std::string& remotePath) {
  platform::FtpClient& ftp = form_.orderFtp();
  ftp.localFile = localPath;
  ftp.remoteFile = remotePath;
  Label5_->show();
  const bool before = ftp.transferFlag;
  ftp.transferFlag = true;
  const bool done = ftp.upload();
  ftp.transferFlag = before;
  return done;
}

// The confirmation names the current counter, while the file goes up under counter + 1.
void CustomerUpload::mnuUpC_Click() {
  core::AppSettings& settings = form_.settings();
  const std::string localDatabase = settings.serverPath + "custUpdate.mdb";
  if (!QFile::exists(fromUtf8(localDatabase))) {
    message(QStringLiteral("No Customer Update File Was Found"), QStringLiteral("Customer Update"));
    return;
  }
  // The file lists are refreshed first, so pending setup files are uploaded before the update
  // itself.
  form_.refreshFileLists();
  if (File2_->count() > 0) ftpUploadSetupFiles();

  const long long next = static_cast<long long>(settings.customerUpdateCounter) + 1;
  const std::string remoteName = numberedFileName(next);
  const QString question =
      QStringLiteral("Upload Customer Update File to your web server.") + kCrLf + kCrLf +
      QStringLiteral("File Name: custUpdate.mdb  Ver: ") +
      fromUtf8(core::zeroPad(settings.customerUpdateCounter, 5)) + kCrLf + kCrLf +
      QStringLiteral("OK to proceed ?");
  if (form_.services().prompter.message(question, QStringLiteral("Upload Customer File"), ui::Buttons::YesNo) ==
      ui::Answer::Yes) {
    form_.beginBusy();
    form_.downloadLog().setText(QStringLiteral("Uploading Customer Update File ... please wait"));
    // The counter and the remote files change only after this upload succeeds; a failure leaves
    // both as they were.
    if (upload(localDatabase, kRemoteFolder + remoteName)) {
      form_.downloadLog().append(kCrLf + QStringLiteral("Customer Update Upload Complete"));
      settings.customerUpdateCounter = static_cast<int32_t>(next);
      // The new number is written to the database before older updates are listed and deleted.
      updateNumberCounter();
      ftpListUpdates();
      // remoteFileCount_ is zero when the listing failed or held only folders, and then nothing is
      // deleted.
      if (remoteFileCount_ != 0) ftpDeleteUpdates(remoteName);
    } else {
      message(mainwindow::ftpErrorText(form_.orderFtp()), QLatin1String(mainwindow::ftpForm::kTitle));
    }
  }
  Label5_->hide();
  form_.endBusy();
}

// Each listed file goes to kRemoteFolder under its own name. The local copy is removed only after
// its upload succeeds, so a failed file stays for a later run.
void CustomerUpload::ftpUploadSetupFiles() {
  const std::string& folder = form_.settings().serverPath;
  for (int i = 0; i < File2_->count(); ++i) {
    form_.downloadLog().setText(QStringLiteral("Uploading Customer Setup File(s) ... please wait") + kCrLf);
    const std::string name = File2_->item(i)->text().toStdString();
    form_.beginBusy();
    if (upload(folder + name, kRemoteFolder + name)) {
      QFile::remove(fromUtf8(folder + name));
    } else {
      message(mainwindow::ftpErrorText(form_.orderFtp()), QLatin1String(mainwindow::ftpForm::kTitle));
    }
  }
  Label5_->hide();
  form_.endBusy();
  message(QStringLiteral("Customer Setup Files Upload Complete."), QStringLiteral("Setup Files"));
}

// The count is reset before listing, so a failed listing leaves it at zero. The error is shown
// only when the client reports a nonzero error number. Folders are not counted.
void CustomerUpload::ftpListUpdates() {
  platform::FtpClient& ftp = form_.orderFtp();
  remoteFileCount_ = 0;
  remoteListing_ = ftp.listFiles(std::string(kRemoteFolder) + "*.mdb");
  if (!remoteListing_) {
    if (ftp.lastErrorNumber() != 0) {
      message(fromUtf8(ftp.lastErrorText()), QLatin1String(mainwindow::ftpForm::kTitle));
    }
    return;
  }
  for (const platform::FtpEntry& entry : *remoteListing_) {
    if (!entry.isFolder) ++remoteFileCount_;
  }
}

// Skips folders and the just-uploaded `keep`. A failed delete is reported, and the loop carries on
// with the next entry.
void CustomerUpload::ftpDeleteUpdates(const std::string& keep) {
  platform::FtpClient& ftp = form_.orderFtp();
  if (!remoteListing_) {
    if (ftp.lastErrorNumber() != 0) {
      message(fromUtf8(ftp.lastErrorText()), QLatin1String(mainwindow::ftpForm::kTitle));
    }
    return;
  }
  for (const platform::FtpEntry& entry : *remoteListing_) {
    if (entry.isFolder || entry.name == keep) continue;
    const std::string path = kRemoteFolder + entry.name;
    ftp.remoteFile = path;
    if (!ftp.deleteFile(path)) {
      message(mainwindow::ftpErrorText(ftp), QLatin1String(mainwindow::ftpForm::kTitle));
    }
  }
}

// Adds row 1128 with its description when the table lacks it, and otherwise edits the existing
// row. The counter is stored as text.
void CustomerUpload::updateNumberCounter() {
  const core::AppSettings& settings = form_.settings();
  try {
    auto db = jet::dao::DBEngine::OpenDatabase(settings.databasePath);
    auto row = db->OpenRecordset("Select * from Options_Other WHERE ID_Number=1128");
    if (row->Eof()) {
      row->AddNew();
      row->SetField("ID_Number", jet::Value::longInt(1128));
      row->SetField("Description", jet::Value::text("Customer App Update Counter"));
    } else {
      row->Edit();
    }
    row->SetField("option_value", jet::Value::text(std::to_string(settings.customerUpdateCounter)));
    row->Update();
    row->Close();
    db->Close();
  } catch (const jet::Error& e) {
    message(fromUtf8(e.description()) + kCrLf + kCrLf +
                QStringLiteral("The customer update counter (option 1128) in mervod.mdb still holds the "
                               "number before this upload."),
            QStringLiteral("Error ") + QString::number(e.number()));
  }
}

}  // namespace customer
