// Driving a modal dialog from a test: the action runs on the dialog once
// its own event loop has started (exec() blocks the test until it returns).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace testsupport {

// Runs `action` on the next modal dialog. The action must close the dialog
// (OK, Cancel, Esc); one it leaves open is closed and the test fails, so a
// wrong action never hangs the test program. A script that never ran is
// stopped when it goes away, and `ran()` tells whether the dialog came.
class ModalScript {
 public:
  explicit ModalScript(std::function<void(QDialog&)> action) : timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    QObject::connect(timer_.get(), &QTimer::timeout, [this, action = std::move(action)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ADD_FAILURE() << "no modal dialog is open";
        return;
      }
      ran_ = true;
      action(*dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString() << " was left open";
        dialog->done(QDialog::Rejected);
      }
    });
    timer_->start();
  }

  bool ran() const { return ran_; }

 private:
  std::unique_ptr<QTimer> timer_;
  bool ran_ = false;
};

// The named child of `parent`, failing the test when it is missing.
template <class T>
T* namedChild(const QObject& parent, const char* name) {
  T* found = parent.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

}  // namespace testsupport
