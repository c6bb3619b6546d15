// Order intake plugged into the main window: the window's logs, busy
// bracket, "Download Orders" button and Detail Mode check mark drive an
// OrderIntake on its order-server session.
#pragma once

#include <memory>

#include "intake/log_sink.h"
#include "intake/order_intake.h"
#include "mainwindow/feature_hooks.h"
#include "mainwindow/ftp_form.h"

namespace intake {

class WindowIntake {
 public:
  // REQUIRES: `form` outlives this object.
  explicit WindowIntake(mainwindow::ftpForm& form);

  // Sets the hooks for the listing, the download and the order report; the
  // other hooks are left as they are.
  void install(mainwindow::FeatureHooks& hooks);

  OrderIntake& intake() { return *intake_; }

 private:
  // A window log box as a LogSink.
  class LogBoxSink : public LogSink {
   public:
    explicit LogBoxSink(mainwindow::LogBox& box) : box_(box) {}
    void setText(const QString& text) override { box_.setText(text); }
    void append(const QString& text) override { box_.append(text); }

   private:
    mainwindow::LogBox& box_;
  };

  LogBoxSink downloadLog_;
  LogBoxSink processLog_;
  std::unique_ptr<OrderIntake> intake_;
};

}  // namespace intake
