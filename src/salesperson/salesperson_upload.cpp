/*
 * Lists the salesperson update files in the server folder, asks about each offerable one in name
 * order until the user answers Yes, and sends that file to "/updates/" over the main window's
 * order FTP session. findUploadCandidates sorts the names into offered and passed over by the two
 * characters after the prefix. candidateLabel turns those characters into a prompt line using the
 * main window's "Combo5" list. logPassedOver records skipped files in the download log. Every exit
 * after the found check hides "Label5" and calls endBusy.
 */
#include "salesperson/salesperson_upload.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

#include "mainwindow/ftp_error_text.h"

namespace salesperson {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPrefix = QStringLiteral("mervod_update");

// The two characters after "mervod_update": the list position the file was
// built for.
QString fileNumber(const QString& name) { return name.mid(kPrefix.size(), 2); }

// Only ASCII '0' to '9' count. A name too short for two characters fails: "mervod_update.mdb"
// yields ".m", and "mervod_update7.mdb" yields "7.", so both are passed over.
bool isTwoDigits(const QString& text) {
  const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  return text.size() == 2 && digit(text[0]) && digit(text[1]);
}

}  // namespace

UploadCandidates findUploadCandidates(const QString& serverPath) {
  UploadCandidates candidates;
  // The case-blind name sort makes the offer order alphabetical, which for two-digit numbers is
  // numeric order.
  const QStringList names = QDir(serverPath).entryList({kPrefix + QStringLiteral("*.mdb")}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
  // found is set before the working file is skipped, so a folder holding only mervod_update99.mdb
  // counts as found. Nothing is asked, and the method ends through the empty-choice path.
  candidates.found = !names.isEmpty();
  for (const QString& name : names) {
    const QString number = fileNumber(name);
    // The working file is neither offered nor logged as passed over.
    if (number == QStringLiteral("99")) continue;
    (isTwoDigits(number) ? candidates.offered : candidates.passedOver).append(name);
  }
  return candidates;
}

QString SalespersonUpload::candidateLabel(const QString& number) const {
  if (number == QStringLiteral("00")) return QStringLiteral("ALL SALESPERSONS");
  const auto* list = form_.findChild<QComboBox*>(QStringLiteral("Combo5"));
  // "00" to "98" convert to the list index. Entry 0 of the list is "All Salespersons", so index n
  // is the n-th salesperson, matching how the build numbers its files.
  const int position = number.toInt();
  const QString entry = position < list->count() ? list->itemText(position) : QString();
  return number + QStringLiteral(": ") + entry;
}

void SalespersonUpload::setProgressVisible(bool visible) {
  form_.findChild<QLabel*>(QStringLiteral("Label5"))->setVisible(visible);
}

void SalespersonUpload::logPassedOver(const QStringList& names) {
  if (names.isEmpty()) return;
  form_.downloadLog().append(kCrLf + QStringLiteral("Not offered (no salesperson number in the name): ") +
                             names.join(QStringLiteral(", ")));
}

void SalespersonUpload::mnuUploadSM_Click() {
  const QString serverPath = QString::fromStdString(form_.settings().serverPath);
  const UploadCandidates candidates = findUploadCandidates(serverPath);
  ui::Prompter& prompter = form_.services().prompter;
  if (!candidates.found) {
    prompter.message(QStringLiteral("No Salesperson Update Files Were Found"),
                     QStringLiteral("Salesperson Update Files"), ui::Buttons::Ok);
    return;
  }

  // The first Yes wins. A No moves on to the next file, and after the last No, chosen stays empty.
  QString chosen;
  for (const QString& name : candidates.offered) {
    const QString question = QStringLiteral("Upload Update File For: ") + candidateLabel(fileNumber(name)) +
                             QStringLiteral(" to your web server.") + kCrLf + kCrLf +
                             QStringLiteral("File Name: ") + name + kCrLf + kCrLf +
                             QStringLiteral("OK to proceed ?");
    if (prompter.message(question, QStringLiteral("Upload File"), ui::Buttons::YesNo) == ui::Answer::Yes) {
      chosen = name;
      break;
    }
  }
  if (chosen.isEmpty()) {
    logPassedOver(candidates.passedOver);
    setProgressVisible(false);
    form_.endBusy();
    return;
  }

  form_.beginBusy();
  mainwindow::LogBox& log = form_.downloadLog();
  // setText clears the previous log before the passed-over line is added.
  log.setText(QStringLiteral("Uploading Salesperson Update File ... please wait"));
  log.append(kCrLf + QStringLiteral("(This may take awhile for large files)  "));
  logPassedOver(candidates.passedOver);

  platform::FtpClient& ftp = form_.orderFtp();
  // serverPath already ends with the folder separator, so the name is appended directly.
  ftp.localFile = (serverPath + chosen).toStdString();
  ftp.remoteFile = (QStringLiteral("/updates/") + chosen).toStdString();
  setProgressVisible(true);
  if (ftp.upload()) {
    log.append(kCrLf + QStringLiteral("Salesperson Upload Complete"));
  } else {
    // On failure the log keeps its "please wait" text, and the error is shown only as a message.
    prompter.message(mainwindow::ftpErrorText(ftp), QLatin1String(mainwindow::ftpForm::kTitle),
                     ui::Buttons::Ok);
  }
  setProgressVisible(false);
  form_.endBusy();
}

}  // namespace salesperson
