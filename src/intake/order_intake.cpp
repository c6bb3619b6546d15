/*
 * Drives one order-server session through listing, downloading, deleting and reporting. ftpListing
 * fills orderListing_ and writes the download log. ftpDownloadFiles walks that same listing and
 * passes each entry that skipReason accepts to downloadOrder. downloadOrder writes the file under
 * a temporary name and renames it into place. Successes go into downloaded_, and ftpDeleteOrders
 * removes only those names from the server. So ftpListing has to run before a download, and a
 * delete only acts on the last download pass. checkFiles hands the report to OrderReport and shows
 * what it wrote, even after a failure.
 */
#include "intake/order_intake.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "intake/order_file_name.h"
#include "intake/order_report.h"
#include "intake/sender_directory.h"
#include "jet/dao.h"
#include "jet/error.h"
#include "mainwindow/ftp_error_text.h"

namespace intake {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The detail text is cut to 500 characters and then gets "......", so the listing box shows at
// most 506 characters of it.
constexpr qsizetype kDetailLimit = 500;

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// One downloadLog line for an order file.
QString senderLine(const OrderFileName& file, SenderDirectory& senders) {
  // The sender number is printed without leading zeros: a name starting "000042" gives "42".
  const QString when = file.dateText() + QStringLiteral(" | ") + file.timeText() + QStringLiteral(" | ");
  const QString number = QString::number(file.senderNumber);
  if (file.salesperson) {
    const std::optional<QString> name = senders.salespersonName(file.senderNumber);
    // A known salesperson gives "SALESPERSON ORDERS FROM 42 : name"; an unknown one gives
    // "SALESPERSON NOT ON FILE : 42".
    return when + (name ? QStringLiteral("SALESPERSON ORDERS FROM ") + number + QStringLiteral(" : ") + *name
                        : QStringLiteral("SALESPERSON NOT ON FILE : ") + number) +
           kCrLf;
  }
  const std::optional<QString> name = senders.customerName(file.senderNumber);
  // A customer line puts the name (or "NOT ON FILE") before the number, the reverse of the
  // salesperson line.
  return when + name.value_or(QStringLiteral("NOT ON FILE")) + QStringLiteral(" : ") + number + kCrLf;
}

}  // namespace

void OrderIntake::showMessage(const QString& text) {
  prompter_.message(text, window_.programTitle, ui::Buttons::Ok);
}

void OrderIntake::showFtpError() { showMessage(mainwindow::ftpErrorText(orderFtp_)); }

// The name check runs before the parse, so a name that is not a plain file name is refused
// whatever its layout. The reason shows the name through printableName, so control characters
// never reach the log. ftpListing and ftpDownloadFiles both filter with this, so the files counted
// in the listing are the files fetched.
QString OrderIntake::skipReason(const platform::FtpEntry& entry) {
  if (!isPlainFileName(entry.name)) {
    return QStringLiteral("REFUSED, NOT A PLAIN FILE NAME : ") + printableName(entry.name);
  }
  if (!parseOrderFileName(entry.name)) {
    return QStringLiteral("NOT AN ORDER FILE : ") + printableName(entry.name);
  }
  return {};
}

void OrderIntake::ftpListing() {
  // This replaces the previous listing. An empty result with error number 0 falls through to the
  // "no orders" notice below.
  orderListing_ = orderFtp_.listFiles("/");
  int fileCount = 0;
  QString skipped;
  if (!orderListing_) {
    if (orderFtp_.lastErrorNumber() != 0) {
      // A failure is no empty result: the log says the listing failed.
      const QString failure = mainwindow::ftpErrorText(orderFtp_);
      showMessage(fromUtf8(orderFtp_.lastErrorText()));
      window_.endBusy();
      window_.downloadLog.setText(QStringLiteral("The orders could not be listed: ") + failure);
      return;
    }
  } else {
    window_.downloadLog.setText(QStringLiteral("Orders to Download ... ") + kCrLf + kCrLf);
    QString detail;
    // The database is opened only at the first order file, so a listing with no order files never
    // touches it. db is declared before senders, so the directory, which holds a reference to the
    // database, is destroyed first.
    std::shared_ptr<jet::dao::Database> db;
    std::optional<SenderDirectory> senders;
    try {
      // Listing items are numbered from 1.
      for (int j = 1; j <= orderListing_->count(); ++j) {
        const platform::FtpEntry& entry = orderListing_->item(j);
        // For example "3.File  : name   (size,date)"; a folder line has only the date.
        detail += QString::number(j) +
                  (entry.isFolder ? QStringLiteral(".Folder: ") : QStringLiteral(".File  : ")) +
                  printableName(entry.name) + QStringLiteral("   (");
        if (entry.isFolder) {
          detail += fromUtf8(entry.dateText) + ')' + kCrLf;
          continue;
        }
        detail += fromUtf8(platform::FtpClient::formatSize(entry.size)) + ',' +
                  fromUtf8(entry.dateText) + ')' + kCrLf;
        // Files that are not fetched get a line of their own, and do not
        // count towards "Download Orders".
        if (const QString reason = skipReason(entry); !reason.isEmpty()) {
          skipped += reason + kCrLf;
          window_.downloadLog.append(reason + kCrLf);
          continue;
        }
        // Only files that will be fetched count, so skipped files alone never enable "Download
        // Orders".
        ++fileCount;
        if (!db) {
          // Read-only: a write-mode open of the live database would also
          // roll back a journal that another program's interrupted write
          // left.
          db = jet::dao::DBEngine::OpenDatabase(settings_.databasePath, true);
          senders.emplace(*db);
        }
        // The optional cannot be empty here, because skipReason returns empty only after
        // parseOrderFileName succeeded.
        window_.downloadLog.append(senderLine(*parseOrderFileName(entry.name), *senders));
      }
    } catch (const jet::Error& e) {
      window_.endBusy();
      prompter_.message(QString::fromStdString(e.description()),
                        QStringLiteral("Error ") + QString::number(e.number()), ui::Buttons::Ok);
      return;
    }
    if (detail.size() > kDetailLimit) detail = detail.left(kDetailLimit) + QStringLiteral("......");
    // The count in this box includes folders and skipped files.
    if (window_.detailMode()) {
      prompter_.message(QStringLiteral("The number of files/folders:") +
                            QString::number(orderListing_->count()) + kCrLf + detail,
                        QStringLiteral("FTP File Listing"), ui::Buttons::Ok);
    }
  }
  window_.endBusy();
  // With no order files, setText replaces the whole log. The skip reasons collected in skipped are
  // put back under the notice.
  if (fileCount > 0) {
    window_.downloadLog.append(kCrLf + QStringLiteral("End of Orders"));
    window_.enableDownload();
  } else {
    // Files that were listed but not fetched stay in view below the notice.
    window_.downloadLog.setText(QStringLiteral("There are no orders to download at this time.") +
                                (skipped.isEmpty() ? QString() : kCrLf + kCrLf + skipped));
  }
}

bool OrderIntake::downloadOrder(const platform::FtpEntry& entry) {
  namespace fs = std::filesystem;
  // The folder is joined by plain string concatenation, so the download path has to end with its
  // separator for the file to land inside it.
  const std::string localName = localOrderName(entry.name);
  const fs::path target = settings_.downloadPath + localName;
  // Not "*.rmt", so the report never sees a file still on its way.
  const fs::path partial = settings_.downloadPath + "." + localName + ".partial";
  std::error_code ec;
  // The client reads remoteFile and localFile, so both are set before download().
  orderFtp_.remoteFile = entry.name;
  orderFtp_.localFile = partial.string();
  if (!orderFtp_.download()) {
    // The error_code form keeps a missing partial file from raising. A user abort shows no
    // message.
    fs::remove(partial, ec);
    if (!orderFtp_.abortRequested()) showFtpError();
    return false;
  }
  const auto received = fs::file_size(partial, ec);
  QString failure;
  if (ec) {
    failure = QStringLiteral("Cannot read the downloaded file: ") + fromUtf8(ec.message());
  } else if (entry.size > 0 && static_cast<double>(received) != entry.size) {
    failure = QStringLiteral("%1 bytes received where the listing gave %2; the file changed "
                             "on the server or the transfer was cut short")
                  .arg(received)
                  .arg(QString::number(entry.size, 'f', 0));
  } else {
    // The rename happens only after the size matched. If it fails, the partial file is removed
    // below and any earlier target is left as it was.
    fs::rename(partial, target, ec);
    if (ec) failure = QStringLiteral("Cannot store the downloaded file: ") + fromUtf8(ec.message());
  }
  if (failure.isEmpty()) return true;
  fs::remove(partial, ec);
  showMessage(printableName(entry.name) + QStringLiteral(": ") + failure);
  return false;
}

void OrderIntake::ftpDownloadFiles() {
  // Cleared first, so a delete after this pass can only remove names stored in this pass.
  downloaded_.clear();
  int failed = 0;
  if (orderListing_) {
    window_.downloadLog.setText(QStringLiteral("Downloading Orders ... ") + kCrLf + kCrLf);
    int downloadCount = 0;
    window_.showProgress(true);
    for (const platform::FtpEntry& entry : *orderListing_) {
      // This is the same filter as ftpListing, so folders and refused or unparseable names are
      // never fetched.
      if (entry.isFolder || !skipReason(entry).isEmpty()) continue;
      ++downloadCount;
      window_.downloadLog.append(kCrLf + fromUtf8(entry.name));
      if (downloadOrder(entry)) {
        downloaded_.insert(entry.name);
      } else {
        ++failed;
      }
      // This is checked after each file. Names already stored stay in downloaded_, but
      // ftpDeleteOrders is not reached.
      if (orderFtp_.abortRequested()) {
        // The user stopped the transfer to close the program: no question,
        // and nothing is deleted on the server.
        window_.showProgress(false);
        window_.downloadLog.append(kCrLf + kCrLf + QStringLiteral("Download stopped."));
        return;
      }
    }
    window_.showProgress(false);
    window_.downloadLog.append(kCrLf + kCrLf + QStringLiteral("End of download (") +
                               QString::number(downloadCount) + ')');
  } else if (orderFtp_.lastErrorNumber() != 0) {
    showMessage(fromUtf8(orderFtp_.lastErrorText()));
  }
  QString question = QStringLiteral("Download complete.  OK to delete web files?");
  // For example, failed = 3 adds "3 files were not downloaded and will stay on the server."
  if (failed > 0) {
    question += kCrLf + kCrLf +
                (failed == 1 ? QStringLiteral("1 file was not downloaded and will stay on the server.")
                             : QStringLiteral("%1 files were not downloaded and will stay on the server.")
                                   .arg(failed));
  }
  // Any answer other than Yes leaves every file on the server.
  if (prompter_.message(question, QStringLiteral("Web Orders Downloaded"), ui::Buttons::YesNo) !=
      ui::Answer::Yes) {
    return;
  }
  window_.downloadLog.setText(QStringLiteral("Deleting orders ... please wait") + kCrLf);
  ftpDeleteOrders();
}

void OrderIntake::ftpDeleteOrders() {
  if (!orderListing_) {
    if (orderFtp_.lastErrorNumber() != 0) showMessage(fromUtf8(orderFtp_.lastErrorText()));
    return;
  }
  window_.downloadLog.setText(QStringLiteral("Deleting orders ... please wait") + kCrLf);
  int deleteCount = 0;
  for (const platform::FtpEntry& entry : *orderListing_) {
    // Only names stored by the last download pass are deleted; folders are passed over.
    if (entry.isFolder || !downloaded_.contains(entry.name)) continue;
    orderFtp_.remoteFile = entry.name;
    // A failed delete is shown and the loop goes on to the next file. deleteCount counts only
    // successes.
    if (orderFtp_.deleteFile(entry.name)) {
      ++deleteCount;
    } else {
      showFtpError();
    }
  }
  window_.downloadLog.append(kCrLf + kCrLf + QStringLiteral("End of Delete (") +
                             QString::number(deleteCount) + ')');
}

void OrderIntake::checkFiles() {
  // Cleared first, so a failed pass shows only the text the new report wrote.
  window_.processLog.setText(QString());
  QString report;
  try {
    // The OrderReport is a temporary, so it and its database are released at the end of this
    // statement, or while an error unwinds.
    OrderReport(settings_.downloadPath, settings_.databasePath, report).checkFiles();
  } catch (const jet::Error& e) {
    window_.processLog.setText(report);
    prompter_.message(QString::fromStdString(e.description()),
                      QStringLiteral("Error ") + QString::number(e.number()), ui::Buttons::Ok);
    return;
  }
  window_.processLog.setText(report);
}

}  // namespace intake
