// Printing plain text as one job on the default printer.
#pragma once

#include <QString>

class QPrinter;

namespace ui {

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints `text` in the font `family` at `pointSize` points, as one job with
  // nothing but the text on the pages. Returns an empty string on success,
  // otherwise why nothing was printed (for a message box).
  virtual QString printText(const QString& text, const QString& family, int pointSize) = 0;
};

// Lays `text` out in the font on the printer's pages and prints it: the
// text only, with no header and no page numbers. Line ends may be "\r\n".
void printPlainText(QPrinter& printer, const QString& text, const QString& family, int pointSize);

// The system's default printer through QPrinter.
class DefaultPrinter : public Printer {
 public:
  QString printText(const QString& text, const QString& family, int pointSize) override;
};

}  // namespace ui
