// "Upload Salesperson Update File": offers the salesperson update databases
// of the server folder one at a time and sends the first one accepted to
// "/updates/" on the order server, over the main window's session.
#pragma once

#include <QString>
#include <QStringList>

#include "mainwindow/ftp_form.h"

namespace salesperson {

// The salesperson update files of `serverPath` in name order, split into
// those that may be offered and those passed over: the working file
// mervod_update99.mdb is never offered, and a name whose two characters
// after "mervod_update" are not digits belongs to no list position.
struct UploadCandidates {
  bool found = false;  // any file matched "mervod_update*.mdb", 99 included
  QStringList offered;
  QStringList passedOver;
};
UploadCandidates findUploadCandidates(const QString& serverPath);

class SalespersonUpload {
 public:
  // REQUIRES: `form` outlives this object.
  explicit SalespersonUpload(mainwindow::ftpForm& form) : form_(form) {}

  void mnuUploadSM_Click();

 private:
  // "ALL SALESPERSONS" for "00", otherwise the number, ": " and the main
  // window's salesperson list entry at that position (empty past its end).
  QString candidateLabel(const QString& number) const;
  void setProgressVisible(bool visible);
  void logPassedOver(const QStringList& names);

  mainwindow::ftpForm& form_;
};

}  // namespace salesperson
