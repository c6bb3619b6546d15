/*
 * Reads and writes plain text on the application's global clipboard through QGuiApplication.
 */
#include <QClipboard>
#include <QGuiApplication>

#include "platform/ui/clipboard.h"

namespace ui {

void SystemClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString SystemClipboard::text() const { return QGuiApplication::clipboard()->text(); }

}  // namespace ui
