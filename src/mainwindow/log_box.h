// One of the window's read-only log boxes. The log text keeps carriage
// return + line feed line ends, as the printed report and every writer
// expect; the view shows it and is repainted after each change so progress
// shows while blocking work runs.
#pragma once

#include <QString>

class QPlainTextEdit;

namespace mainwindow {

class LogBox {
 public:
  explicit LogBox(QPlainTextEdit* view) : view_(view) {}

  const QString& text() const { return text_; }
  // Replaces the whole text.
  void setText(const QString& text);
  // Adds `text` at the end; callers put the "\r\n" line breaks themselves.
  void append(const QString& text);

 private:
  void show();

  QPlainTextEdit* view_;
  QString text_;
};

}  // namespace mainwindow
