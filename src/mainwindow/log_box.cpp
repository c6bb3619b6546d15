#include "mainwindow/log_box.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace mainwindow {

void LogBox::setText(const QString& text) {
  text_ = text;
  show();
}

void LogBox::append(const QString& text) {
  text_ += text;
  show();
}

void LogBox::show() {
  QString shown = text_;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  view_->setPlainText(shown);
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
  view_->repaint();
}

}  // namespace mainwindow
