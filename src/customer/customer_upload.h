// Publishing the customer files on the order server, in
// "/updates/customer/": the setup files waiting in the server folder, then
// custUpdate.mdb under the next number, "custUpdateNew00042.mdb". The
// number is the customer update counter, option row 1128 of mervod.mdb.
//
// The folder always holds a database for the customers to fetch: the new
// file goes up under its own name by a safe replace, and only once it is
// complete are the other database files there deleted. A declined or failed
// upload deletes nothing and leaves the counter as it was.
#pragma once

#include <optional>
#include <string>

#include "mainwindow/ftp_form.h"
#include "platform/ftp/ftp_listing.h"

class QLabel;
class QListWidget;

namespace customer {

class CustomerUpload {
 public:
  static constexpr const char* kRemoteFolder = "/updates/customer/";

  // REQUIRES: `form` outlives this object.
  explicit CustomerUpload(mainwindow::ftpForm& form);

  // The upload command: setup files, the question, the numbered database,
  // the counter, then the clean-up of older database files.
  void mnuUpC_Click();

  // Uploads every file File2 lists and deletes each local file that went
  // up; ends with "Customer Setup Files Upload Complete.".
  void ftpUploadSetupFiles();
  // Lists "/updates/customer/*.mdb" into the remote listing and counts its
  // files (folders are not counted).
  void ftpListUpdates();
  // Deletes every file of the remote listing except `keep`.
  void ftpDeleteUpdates(const std::string& keep);
  // Stores customerUpdateCounter in option row 1128 of mervod.mdb, adding
  // the row when there is none. The one write this program makes into the
  // distributor database: one row, through the engine's journaled write.
  void updateNumberCounter();

  int remoteFileCount() const { return remoteFileCount_; }

 private:
  // Uploads localFile as remoteFile by a safe replace, showing Label5.
  bool upload(const std::string& localPath, const std::string& remotePath);
  void message(const QString& text, const QString& title);

  mainwindow::ftpForm& form_;
  QListWidget* File2_;
  QLabel* Label5_;
  std::optional<platform::FtpListing> remoteListing_;
  int remoteFileCount_ = 0;
};

// "custUpdateNew" + zeroPad(number, 5) + ".mdb".
std::string numberedFileName(long long number);

}  // namespace customer
