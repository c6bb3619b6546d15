#include "platform/ui/printer.h"

#include <QFont>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace ui {

QString DefaultPrinter::printText(const QString& text, const QString& family, int pointSize) {
  const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (defaultPrinter.isNull()) {
    return QStringLiteral("No printer is configured on this computer, so nothing was printed.");
  }
  QPrinter printer(defaultPrinter);
  QTextDocument document;
  document.setDefaultFont(QFont(family, pointSize));
  QString plain = text;
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  document.setPlainText(plain);
  document.print(&printer);
  if (printer.printerState() == QPrinter::Error) {
    return QStringLiteral("The printer %1 reported an error.").arg(defaultPrinter.printerName());
  }
  return {};
}

}  // namespace ui
