// The customer files plugged into the main window: the Tools menu items
// "Create Customer Update File" (mnuCCreate), "Create Individual Customer
// Setup File" (mnuCSetup) and "Upload Customer Update File(s)" (mnuUpC).
#pragma once

#include "customer/customer_upload.h"
#include "mainwindow/ftp_form.h"

namespace customer {

class WindowCustomer {
 public:
  // Connects the three menu items of `form`.
  // REQUIRES: `form` outlives this object.
  explicit WindowCustomer(mainwindow::ftpForm& form);

  // Shows custUpdate modally on the server folder LocalControl names now
  // (a change made in Settings since startup counts at once).
  void mnuCCreate_Click();
  // Shows C_CreateSetup modally.
  void mnuCSetup_Click();
  CustomerUpload& upload() { return upload_; }

 private:
  void showError(const jet::Error& e);

  mainwindow::ftpForm& form_;
  CustomerUpload upload_;
};

}  // namespace customer
