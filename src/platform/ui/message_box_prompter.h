// Prompter on QMessageBox, parented to a window so the box is modal to it.
#pragma once

#include "platform/ui/prompter.h"

class QWidget;

namespace ui {

class MessageBoxPrompter : public Prompter {
 public:
  explicit MessageBoxPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  Answer message(const QString& text, const QString& title, Buttons buttons) override;

 private:
  QWidget* parent_;
};

}  // namespace ui
