#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>

#include "platform/ui/printer.h"
#include "support/temp_folder.h"

namespace {

TEST(DefaultPrinter, SaysSoWhenNoPrinterIsConfigured) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
  ui::DefaultPrinter printer;
  EXPECT_EQ(printer.printText("report\r\n", "Arial", 10),
            "No printer is configured on this computer, so nothing was printed.");
}

// A report of several pages prints its text and nothing else: no page
// numbers. The lines hold no digits, so any digit read back from the PDF
// was added by the printing.
TEST(DefaultPrinter, PrintsTheTextOnlyWithoutPageNumbers) {
  const testsupport::TempFolder dir;
  const QString pdf = QString::fromStdString(dir.file("report.pdf"));
  QString report;
  for (int i = 0; i < 150; ++i) {
    report += QStringLiteral("Order line %1 of the report\r\n").arg(QChar(u'A' + i % 26));
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  ui::printPlainText(printer, report, QStringLiteral("Times New Roman"), 10);

  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
  ASSERT_EQ(pdftotext.exitCode(), 0);
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_GE(text.count(QLatin1Char('\f')), 2) << "the report should span several pages";
  EXPECT_EQ(text.count(QStringLiteral("Order line")), 150);
  EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d")))) << text.toStdString();
}

}  // namespace
