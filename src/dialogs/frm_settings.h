// The Settings dialog: the two folders of the local control database,
// edited through text boxes bound to the rows of LocalControl, and the
// order-server login in force, shown read-only. Edits reach the database
// only; the running program keeps the settings it loaded at startup.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "jet/dao.h"
#include "platform/ui/prompter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace dialogs {

class frmSettings : public QDialog {
 public:
  // The longest text the user can type into a box.
  static constexpr int kMaxTyped = 50;

  explicit frmSettings(ui::Prompter& prompter, QWidget* parent = nullptr);

  // Opens "Select * from LocalControl" on mvctl_web.mdb in the working
  // folder and shows the first row. Raises jet::Error when the database or
  // the table cannot be read, and 3021 when the table has no row.
  void Form_Load();
  // The login loaded at startup, for "URL:" and "User Name:".
  void showLogin(const QString& orderHost, const QString& orderUser);

  // OK: writes the edits of the current row, then closes.
  void Command1_Click();

  // The record navigator. Each move first writes the edits of the row it
  // leaves; when that fails it says so and stays on that row. Moving past
  // either end stays on the end row, as the data control does.
  void moveFirst();
  void movePrevious();
  void moveNext();
  void moveLast();

 protected:
  // There is no close box and Esc does nothing: OK is the only way out.
  void reject() override {}

 private:
  // Writes Text1 and Text2 to the current row when the user changed either.
  // Shows the engine's error and returns false when the row cannot be written.
  bool writeEdits();
  // Writes the edits, then shows row `row` (from 0, clamped to the rows).
  void moveTo(int64_t row);
  void showRow();

  ui::Prompter& prompter_;
  jet::dao::DataControl Data1_;
  int64_t rows_ = 0;
  int64_t row_ = 0;  // the current row, from 0
  QLineEdit* Text1_ = nullptr;
  QLineEdit* Text2_ = nullptr;
  QLineEdit* Text4_ = nullptr;
  QLineEdit* Text5_ = nullptr;
  QLabel* position_ = nullptr;
  QPushButton* Command1_ = nullptr;
};

}  // namespace dialogs
