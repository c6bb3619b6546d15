/*
 * Starts a program detached through QProcess, so the caller neither waits for it nor owns it.
 */
#include <QProcess>

#include "platform/ui/launcher.h"

namespace ui {

bool ProcessLauncher::start(const QString& program, const QStringList& arguments,
                            const QString& workingFolder) {
  return QProcess::startDetached(program, arguments, workingFolder);
}

}  // namespace ui
