// The destination reminder shown before the installer starts: where the
// installer must unpack to, and on OK the working folder on the clipboard so
// the user can paste it into the installer's own window.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "platform/ui/clipboard.h"
#include "selfupdate/update_platform.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace selfupdate {

// A read-only path box whose whole text is selected whenever it receives the
// focus, by mouse too, so a copy takes the complete path.
class SelectAllLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

class vistaSelectWeb : public QDialog {
 public:
  explicit vistaSelectWeb(ui::Clipboard& clipboard, QWidget* parent = nullptr);

  // Puts `workingFolder` into Text2. The standard destination selects
  // Option1 and leaves the note empty; any other folder selects Option3,
  // shows Text2 and the Ctrl+V note.
  void prepare(const QString& workingFolder, const UpdatePlatform& platform);

  // OK: the clipboard holds only the text of Text2; the answer is Accepted.
  void Command1_Click();
  // Cancel (also Esc): the answer is Rejected; the clipboard is untouched.
  void Command2_Click();

 private:
  ui::Clipboard& clipboard_;
  QRadioButton* Option1_ = nullptr;
  QRadioButton* Option3_ = nullptr;
  SelectAllLineEdit* Text2_ = nullptr;
  QLabel* Label2_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
};

}  // namespace selfupdate
