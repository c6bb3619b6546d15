// The salesperson files plugged into the main window: its Tools menu items
// "Create Salesperson Update File" (mnuCreateSM) and "Upload Salesperson
// Update File" (mnuUploadSM).
#pragma once

#include "mainwindow/ftp_form.h"
#include "salesperson/salesperson_upload.h"

namespace salesperson {

class WindowSalesperson {
 public:
  // Connects the two menu items of `form`.
  // REQUIRES: `form` outlives this object.
  explicit WindowSalesperson(mainwindow::ftpForm& form);

  // Without a working file in the server folder: "No Salesperson Update
  // Files Were Found". Otherwise the dialog, modally.
  void mnuCreateSM_Click();
  void mnuUploadSM_Click() { upload_.mnuUploadSM_Click(); }

 private:
  mainwindow::ftpForm& form_;
  SalespersonUpload upload_;
};

}  // namespace salesperson
