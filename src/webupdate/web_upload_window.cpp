/*
 * Connects the menu item and the scheduled-upload hook to one WebUpload in the constructor and
 * undoes both in the destructor, so no callback is left pointing into a destroyed object.
 */
#include "webupdate/web_upload_window.h"

#include <QAction>

namespace webupdate {

WindowWebUpload::WindowWebUpload(mainwindow::ftpForm& form) : form_(form), upload_(form) {
  menuItem_ = QObject::connect(form.findChild<QAction*>(QStringLiteral("mnuUpload")), &QAction::triggered, &form,
                   [this] { upload_.mnuUpload_Click(); });
  form.hooks().ftpUploadScheduled = [this] { upload_.ftpUploadScheduled(); };
}

WindowWebUpload::~WindowWebUpload() {
  QObject::disconnect(menuItem_);
  form_.hooks().ftpUploadScheduled = nullptr;
}

}  // namespace webupdate
