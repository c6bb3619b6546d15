// The order report: every order file waiting in the download folder, who
// sent it and when, and for each order its customer, its number of line
// items and its comment. The pass only reads; the files stay where they are.
//
// An order file holds items (see order_item_reader.h). An item whose first
// character is "H" is an order header:
//   "H" customer-number "~" second-field "~" comment
// (the comment is the rest of the item and may hold further "~"); every
// other item that is not blank is one line item of the order opened by the
// last header. Salesperson files report each order; customer files report
// their last order only.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "intake/sender_directory.h"

namespace intake {

class OrderReport {
 public:
  // `downloadPath` and `databasePath` as in the settings; the report text is
  // appended to `report`.
  OrderReport(std::string downloadPath, std::string databasePath, QString& report)
      : downloadPath_(std::move(downloadPath)), databasePath_(std::move(databasePath)),
        report_(report) {}

  // The names in `folder` ending ".rmt" in any case, ascending by name
  // ignoring case. Raises jet::Error 76 when the folder cannot be read.
  static std::vector<std::string> orderFiles(const std::string& folder);

  // The whole pass: "No orders to process." when there are no order files,
  // else each file's part and a closing "End of Orders" line.
  // Raises jet::Error on the first failure (an order file or the database
  // that cannot be opened, a header without two "~", in a salesperson file
  // a header whose customer number is not a number, a query error); the
  // report then holds what was written up to it. An order file is open only
  // while it is read; the database is released when the pass ends and, after
  // a failure, when the OrderReport goes away.
  void checkFiles();

  // One file's part: heading, orders, and for a salesperson file the total.
  // Opens the distributor database for the look-ups when the pass has not
  // opened it yet, read-only (the pass only reads, and a write-mode open of
  // the live database would also roll back a journal another program's
  // interrupted write left); the pass keeps it open from file to file.
  void processFile(const std::string& name);

 private:
  // The orders of one file through the item reader.
  void processCustomers(const std::string& name, bool salesperson);

  std::string downloadPath_;
  std::string databasePath_;
  QString& report_;
  std::shared_ptr<jet::dao::Database> db_;
  std::unique_ptr<SenderDirectory> senders_;
};

}  // namespace intake
