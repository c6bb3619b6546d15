// The dialog "Create Customer Update File": the item scope, the twelve
// sales-category boxes and the broken-unit choice, and the build they feed.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <array>
#include <string>

#include "core/app_settings.h"
#include "customer/customer_build.h"
#include "platform/ui/prompter.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace customer {

class custUpdate : public QDialog {
  Q_OBJECT

 public:
  // Fills the category boxes from the distributor database in serverFolder
  // and from the slots of `settings`. Raises the engine's error when the
  // categories cannot be read.
  // REQUIRES: serverFolder ends in a path separator; settings and prompter
  // outlive the dialog.
  custUpdate(std::string serverFolder, const core::AppSettings& settings, ui::Prompter& prompter,
             QWidget* parent = nullptr);

  // "OK to Proceed ?", then the build on Yes.
  void Command1_Click();
  // Runs the whole build with the choices shown, reporting in Label1,
  // Label2 and a final message box. The dialog's buttons and choice frames
  // are disabled meanwhile.
  void createUpdateDatabaseFile();

  BuildChoices choices() const;

 protected:
  // Escape does not close the dialog: "Exit" is the only way out.
  void reject() override {}

 private:
  // Label1 and Label2 as the build's progress; the window keeps painting.
  class Progress : public BuildProgress {
   public:
    explicit Progress(custUpdate& dialog) : dialog_(dialog) {}
    void step(const std::string& caption) override;
    void count(int64_t rows) override;
    // Shows a count not yet shown.
    void flush();

   private:
    void paint();

    custUpdate& dialog_;
    QElapsedTimer sincePaint_;
    int64_t shown_ = 0;
    int64_t pending_ = 0;
  };

  void setWorking(bool working);

  std::string serverFolder_;
  const core::AppSettings& settings_;
  ui::Prompter& prompter_;
  QGroupBox* Frame1_ = nullptr;  // item scope
  QGroupBox* Frame3_ = nullptr;  // holds Check2
  QRadioButton* Option1_ = nullptr;
  QRadioButton* Option2_ = nullptr;
  std::array<QCheckBox*, kCategoryBoxes> Check1_{};
  QCheckBox* Check2_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* Label2_ = nullptr;
};

}  // namespace customer
