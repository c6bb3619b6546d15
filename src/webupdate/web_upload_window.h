// The web update uploads plugged into the main window: "Upload Web Update
// File" (mnuUpload) starts the manual upload, and the tick's
// ftpUploadScheduled hook the scheduled one.
#pragma once

#include "mainwindow/ftp_form.h"
#include "webupdate/web_upload.h"

namespace webupdate {

class WindowWebUpload {
 public:
  // Connects the menu item and sets the hook on `form`; the other hooks are
  // left as they are.
  // REQUIRES: `form` outlives this object.
  explicit WindowWebUpload(mainwindow::ftpForm& form);
  // Unplugs both again.
  ~WindowWebUpload();
  WindowWebUpload(const WindowWebUpload&) = delete;
  WindowWebUpload& operator=(const WindowWebUpload&) = delete;

  WebUpload& upload() { return upload_; }

 private:
  mainwindow::ftpForm& form_;
  WebUpload upload_;
  QMetaObject::Connection menuItem_;
};

}  // namespace webupdate
