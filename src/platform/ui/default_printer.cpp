#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include "platform/ui/printer.h"

namespace ui {

void printPlainText(QPrinter& printer, const QString& text, const QString& family, int pointSize) {
  QTextDocument document;
  document.setDefaultFont(QFont(family, pointSize));
  QString plain = text;
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  document.setPlainText(plain);
  // A document without a page size is paginated by print() itself, which
  // then numbers the pages; laid out on the printer's page it prints as is.
  document.documentLayout()->setPaintDevice(&printer);
  document.setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
  document.print(&printer);
}

QString DefaultPrinter::printText(const QString& text, const QString& family, int pointSize) {
  const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (defaultPrinter.isNull()) {
    return QStringLiteral("No printer is configured on this computer, so nothing was printed.");
  }
  QPrinter printer(defaultPrinter);
  printPlainText(printer, text, family, pointSize);
  if (printer.printerState() == QPrinter::Error) {
    return QStringLiteral("The printer %1 reported an error.").arg(defaultPrinter.printerName());
  }
  return {};
}

}  // namespace ui
