// One of the window's read-only log boxes. The log text keeps carriage
// return + line feed line ends, as the printed report and every writer
// expect; the view shows it and is repainted right after a change, so
// progress shows while blocking work runs. Changes that come faster than a
// few hundredths of a second apart are shown together.
#pragma once

#include <QElapsedTimer>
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
  // Adds the appended text not yet shown to the view.
  void showPending();
  // Scrolls to the last line and repaints at once.
  void showEnd();

  static constexpr qint64 kShowIntervalMilliseconds = 30;

  QPlainTextEdit* view_;
  QString text_;
  // Appended text the view does not show yet.
  QString pending_;
  bool showScheduled_ = false;
  QElapsedTimer sinceShown_;
};

}  // namespace mainwindow
