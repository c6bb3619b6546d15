// Where the intake procedures write their log text: one of the window's log
// boxes. Line breaks are "\r\n", written by the callers.
#pragma once

#include <QString>

namespace intake {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Replaces the whole text and shows it at once.
  virtual void setText(const QString& text) = 0;
  // Adds `text` at the end and shows it at once.
  virtual void append(const QString& text) = 0;
};

}  // namespace intake
