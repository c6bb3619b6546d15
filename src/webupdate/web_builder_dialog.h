// The dialog "Create Web Update File" (webUpdate): the sales categories to
// publish, the item scope and broken units, and the button that runs the
// build. Modal, without a close box: "Exit" is the only way out.
//
// Controls carry their names as objectName ("Option1", "Check1_0" to
// "Check1_11", "Check2", "Command1", "Command2", "Label1", "Label2").
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <array>
#include <string>

#include "core/app_settings.h"
#include "platform/ui/prompter.h"
#include "webupdate/web_builder.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace webupdate {

class webUpdate : public QDialog {
  Q_OBJECT

 public:
  // `settings` and `prompter` must outlive the dialog.
  webUpdate(const core::AppSettings& settings, ui::Prompter& prompter, QWidget* parent = nullptr);
  ~webUpdate() override;

  // Reads the server folder from the local control database, then the
  // check boxes: box k-1 stands for sales category k and is captioned
  // "kk : " and the category's description; a slot label replaces the
  // description, and a box with neither shows its number alone. Boxes are
  // ticked by their slot's flag. Raises the engine's error when the control
  // or distributor database cannot be read.
  void Form_Load();

  // Item scope: "All items" (true) or web items only.
  void setAllItems(bool all);

  void Command1_Click();  // confirm, then createUpdateDatabaseFile
  void Command2_Click();  // Exit

  // The whole run with its step captions and row counter; ends with the
  // success message, or the error's message when the previous file was
  // kept.
  void createUpdateDatabaseFile();

  const WebBuildFiles& files() const { return files_; }
  WebChoices choices() const;

  // Esc and the window system's close request do nothing: "Exit" is the
  // only way out.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class LabelProgress;

  void buildWindow();
  void setRunning(bool running);

  const core::AppSettings& settings_;
  ui::Prompter& prompter_;
  WebBuildFiles files_;

  QGroupBox* scopeGroup_ = nullptr;
  QRadioButton* Option1_ = nullptr;
  QRadioButton* Option2_ = nullptr;
  QGroupBox* categoryGroup_ = nullptr;
  std::array<QCheckBox*, 12> Check1_{};
  QGroupBox* brokenUnitGroup_ = nullptr;
  QCheckBox* Check2_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* Label2_ = nullptr;
};

}  // namespace webupdate
