#include <gtest/gtest.h>

#include <QPrinterInfo>

#include "platform/ui/printer.h"

namespace {

TEST(DefaultPrinter, SaysSoWhenNoPrinterIsConfigured) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
  ui::DefaultPrinter printer;
  EXPECT_EQ(printer.printText("report\r\n", "Arial", 10),
            "No printer is configured on this computer, so nothing was printed.");
}

}  // namespace
