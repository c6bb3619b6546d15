// The dialog "Create Customer Setup File": every customer of the
// distributor database in a grid, and the setup file of the chosen one.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "customer/setup_file.h"
#include "platform/ui/prompter.h"

class QPushButton;
class QTableWidget;

namespace customer {

class C_CreateSetup : public QDialog {
  Q_OBJECT

 public:
  // Reads the customers from the distributor database at databasePath
  // (read-only) by name, then number. Raises the engine's error when they
  // cannot be read.
  // REQUIRES: serverFolder ends in a path separator; prompter outlives the
  // dialog.
  C_CreateSetup(std::string serverFolder, const std::string& databasePath, ui::Prompter& prompter,
                QWidget* parent = nullptr);

  // "Create File": asks for the grid's current customer and writes the file.
  void Command1_Click();
  // Writes the setup file of the grid's current row and reports the outcome.
  void createCustFile(const jet::Value& number);

 protected:
  void reject() override {}

 private:
  const SetupCustomer& currentCustomer() const;

  std::string serverFolder_;
  ui::Prompter& prompter_;
  // The rows of the read-only record source, in grid order.
  std::vector<SetupCustomer> Data1_;
  QTableWidget* DBGrid1_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
};

}  // namespace customer
