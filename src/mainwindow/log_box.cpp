#include "mainwindow/log_box.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace mainwindow {

namespace {

QString forView(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

}  // namespace

void LogBox::setText(const QString& text) {
  text_ = text;
  view_->setPlainText(forView(text_));
  showEnd();
}

void LogBox::append(const QString& text) {
  // A "\r\n" split across two appends would show as two line breaks if each
  // part were converted alone; the whole text is shown again then.
  const bool splitLineEnd = text_.endsWith(QLatin1Char('\r')) && text.startsWith(QLatin1Char('\n'));
  text_ += text;
  if (splitLineEnd) {
    view_->setPlainText(forView(text_));
  } else {
    // Only the new text is laid out, so a long log grows in constant time
    // per line.
    QTextCursor end(view_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(forView(text));
  }
  showEnd();
}

void LogBox::showEnd() {
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
  // Painting at once more often than the screen can show costs a long
  // listing more than the listing itself; a change in between is painted
  // with the next one, or by the event loop once the work is done.
  if (sincePaint_.isValid() && sincePaint_.elapsed() < kPaintIntervalMilliseconds) {
    view_->viewport()->update();
    return;
  }
  view_->repaint();
  sincePaint_.start();
}

}  // namespace mainwindow
