// Order intake on the order server: list the waiting order files
// (ftpListing), download them into the download folder (ftpDownloadFiles),
// delete them on the server when the user agrees (ftpDeleteOrders), and
// report the downloaded files (checkFiles).
//
// The unit needs no widgets: the window hands it its order-server session,
// the settings, its message boxes, its two logs and the few controls the
// procedures drive.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/app_settings.h"
#include "intake/log_sink.h"
#include "platform/ftp/ftp_client.h"
#include "platform/ui/prompter.h"

namespace intake {

// What the procedures drive in the main window.
struct IntakeWindow {
  LogSink& downloadLog;
  LogSink& processLog;
  // Ends the busy bracket the caller of ftpListing opened.
  std::function<void()> endBusy;
  // Enables "Download Orders".
  std::function<void()> enableDownload;
  // Whether Tools > "Detail Mode" is checked.
  std::function<bool()> detailMode;
  // Shows or hides the transfer progress line.
  std::function<void(bool)> showProgress;
  // The title of message boxes without a title of their own.
  QString programTitle;
};

class OrderIntake {
 public:
  // REQUIRES: every reference outlives the OrderIntake.
  OrderIntake(platform::FtpClient& orderFtp, const core::AppSettings& settings,
              ui::Prompter& prompter, IntakeWindow window)
      : orderFtp_(orderFtp), settings_(settings), prompter_(prompter), window_(std::move(window)) {}

  // Lists "/" of the order server into orderListing and writes one line per
  // file to downloadLog: the sender looked up in the distributor database,
  // or why the file is no order file or is refused. Enables "Download
  // Orders" when there are order files to fetch. Ends the busy bracket in
  // every case. A failed listing is shown and logged as such, never as "no
  // orders". A look-up failure stops the listing: the error is shown under
  // "Error " and its number, and "Download Orders" stays disabled. The
  // distributor database is opened read-only.
  void ftpListing();

  // Downloads the order files of orderListing into the download folder (a
  // name ending "WEB" is stored ending "rmt"), each under a temporary name
  // renamed into place only when complete, with the progress line shown;
  // asks whether to delete them on the server and, on Yes, calls
  // ftpDeleteOrders. A transfer stopped on the user's request
  // (FtpClient::requestAbort) ends the pass at once: no question, no delete.
  void ftpDownloadFiles();

  // Deletes on the server the order files that the last download pass
  // stored safely; files that failed stay on the server.
  void ftpDeleteOrders();

  // Rebuilds the order report in processLog. Any failure stops the pass,
  // leaves the report written so far and shows the error under "Error "
  // and its number.
  void checkFiles();

  // The entries of the last listing of "/", or nothing.
  const std::optional<platform::FtpListing>& orderListing() const { return orderListing_; }

 private:
  // Why a listed file is not fetched: empty for an order file.
  static QString skipReason(const platform::FtpEntry& entry);
  // Fetches one order file into the download folder; false after showing
  // why it failed.
  bool downloadOrder(const platform::FtpEntry& entry);
  void showFtpError();
  void showMessage(const QString& text);

  platform::FtpClient& orderFtp_;
  const core::AppSettings& settings_;
  ui::Prompter& prompter_;
  IntakeWindow window_;
  std::optional<platform::FtpListing> orderListing_;
  // Names stored safely by the last download pass: the only ones the
  // delete pass may remove from the server.
  std::set<std::string> downloaded_;
};

}  // namespace intake
