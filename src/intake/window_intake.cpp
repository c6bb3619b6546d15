/*
 * Connects the main form to OrderIntake. The constructor builds the IntakeWindow from the form's
 * logs and controls, and install points the form's hooks at the intake's procedures.
 */
#include "intake/window_intake.h"

#include <QPushButton>

namespace intake {

WindowIntake::WindowIntake(mainwindow::ftpForm& form)
    : downloadLog_(form.downloadLog()), processLog_(form.processLog()) {
  // The download button is found once by its object name, and the enabling lambda keeps that
  // pointer.
  auto* downloadButton = form.findChild<QPushButton*>(QStringLiteral("Command3"));
  // IntakeWindow refers to the members downloadLog_ and processLog_, which are set in the
  // initialiser list before this body runs.
  intake_ = std::make_unique<OrderIntake>(
      form.orderFtp(), form.settings(), form.services().prompter,
      IntakeWindow{downloadLog_, processLog_, [&form] { form.endBusy(); },
                   [downloadButton] { downloadButton->setEnabled(true); },
                   [&form] { return form.detailMode(); },
                   [&form](bool visible) { form.showProgressLine(visible); },
                   QLatin1String(mainwindow::ftpForm::kTitle)});
}

void WindowIntake::install(mainwindow::FeatureHooks& hooks) {
  // The hooks capture this, so the WindowIntake has to outlive every hook it installs.
  hooks.ftpListing = [this] { intake_->ftpListing(); };
  hooks.ftpDownloadFiles = [this] { intake_->ftpDownloadFiles(); };
  hooks.checkFiles = [this] { intake_->checkFiles(); };
}

}  // namespace intake
