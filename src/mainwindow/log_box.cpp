#include "mainwindow/log_box.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

namespace mainwindow {

namespace {

QString forView(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

}  // namespace

void LogBox::setText(const QString& text) {
  text_ = text;
  pending_.clear();
  view_->setPlainText(forView(text_));
  showEnd();
}

void LogBox::append(const QString& text) {
  text_ += text;
  pending_ += text;
  if (sinceShown_.isValid() && sinceShown_.elapsed() < kShowIntervalMilliseconds) {
    // Laying the view out line by line costs a long listing more than the
    // listing itself: lines that come faster than the screen can show wait
    // for the next change, or for the event loop once the work is done.
    if (!showScheduled_) {
      showScheduled_ = true;
      QTimer::singleShot(0, view_, [this] {
        showScheduled_ = false;
        showPending();
      });
    }
    return;
  }
  showPending();
}

void LogBox::showPending() {
  // A "\r" at the end may be the first half of a "\r\n" still to come.
  const qsizetype ready = pending_.endsWith(QLatin1Char('\r')) ? pending_.size() - 1 : pending_.size();
  if (ready == 0) return;
  QTextCursor end(view_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(forView(pending_.left(ready)));
  pending_.remove(0, ready);
  showEnd();
}

void LogBox::showEnd() {
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
  view_->repaint();
  sinceShown_.start();
}

}  // namespace mainwindow
