/*
 * Builds the self-update over the main form, using form.close() as the window-closing callback.
 * install() wires mnuLatest to it.
 */
#include "selfupdate/window_self_update.h"

#include <QAction>

namespace selfupdate {

WindowSelfUpdate::WindowSelfUpdate(mainwindow::ftpForm& form, const UpdatePlatform& platform)
    : form_(form),
      latest_(form.settings(), form.services(), &form, [&form] { form.close(); }, platform) {}

void WindowSelfUpdate::install() {
  auto* mnuLatest = form_.findChild<QAction*>(QStringLiteral("mnuLatest"));
  QObject::connect(mnuLatest, &QAction::triggered, &form_, [this] { latest_.mnuLatest_Click(); });
}

}  // namespace selfupdate
