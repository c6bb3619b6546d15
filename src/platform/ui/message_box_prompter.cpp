/*
 * Maps the two button sets onto QMessageBox dialogs that are modal to the stored parent window.
 */
#include "platform/ui/message_box_prompter.h"

#include <QMessageBox>

namespace ui {

Answer MessageBoxPrompter::message(const QString& text, const QString& title, Buttons buttons) {
  if (buttons == Buttons::Ok) {
    QMessageBox::information(parent_, title, text, QMessageBox::Ok);
    return Answer::Ok;
  }
  // Yes is the default button, and any answer other than Yes counts as No.
  const auto pressed = QMessageBox::question(parent_, title, text,
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

}  // namespace ui
