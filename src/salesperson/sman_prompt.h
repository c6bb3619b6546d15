// The "Create Salesperson Update File" dialog: the since-date, the history
// and receivables choices, the salesperson list, and the build it runs on
// OK. It stays open after a build; Cancel closes it.
//
// Controls carry their names as objectName ("Text1", "Combo5", "Command1").
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "jet/dao.h"
#include "platform/ui/services.h"
#include "salesperson/salesperson_build.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace salesperson {

// The date a "Include data since:" text names, month first ("03/05/2024",
// "3/5/24") or ISO ("2024-03-05"); nothing when it names no date.
std::optional<jet::DateTime> parseSinceDate(const QString& text);

class smanPrompt : public QDialog {
  Q_OBJECT

 public:
  // The folders come from the main window's settings: `serverPath` ends with
  // the folder separator, `databasePath` is the distributor database.
  smanPrompt(std::string serverPath, std::string databasePath, ui::Services services,
             QWidget* parent = nullptr);

  // Today minus 60 days into Text1, and the salesperson list from Data4.
  // Raises the engine's error when the distributor database cannot be read.
  void Form_Load();

  void Command1_Click();  // OK
  void Command2_Click();  // Cancel

  // The dialog state that OK sets and the build reads.
  const BuildChoices& choices() const { return choices_; }

 private:
  void createSalespersonFile();
  void showResult(const BuildResult& result);

  std::string serverPath_;
  std::string databasePath_;
  ui::Services services_;
  BuildChoices choices_;
  jet::dao::DataControl Data4_;

  QLineEdit* Text1_ = nullptr;
  QCheckBox* Check1_ = nullptr;
  QCheckBox* Check3_ = nullptr;
  QLabel* Label2_ = nullptr;
  QComboBox* Combo5_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
};

}  // namespace salesperson
