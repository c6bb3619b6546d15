// Scripted UI services for window tests: message boxes answered from a
// script and recorded, a clock the test sets, and a printer, launcher and
// clipboard that record what they were given.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "platform/ui/services.h"

namespace testsupport {

struct ShownMessage {
  QString text;
  QString title;
  ui::Buttons buttons;
};

class ScriptedPrompter : public ui::Prompter {
 public:
  // Answers for the next Yes/No boxes, in order; Yes once they run out.
  std::deque<ui::Answer> answers;
  std::vector<ShownMessage> shown;

  ui::Answer message(const QString& text, const QString& title, ui::Buttons buttons) override {
    shown.push_back({text, title, buttons});
    if (buttons == ui::Buttons::Ok) return ui::Answer::Ok;
    if (answers.empty()) return ui::Answer::Yes;
    const ui::Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

class SettableClock : public ui::Clock {
 public:
  QDateTime time = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
  QDateTime now() const override { return time; }
};

struct PrintJob {
  QString text;
  QString family;
  int pointSize;
};

class RecordingPrinter : public ui::Printer {
 public:
  std::vector<PrintJob> jobs;
  // Returned instead of printing when not empty.
  QString failure;

  QString printText(const QString& text, const QString& family, int pointSize) override {
    if (!failure.isEmpty()) return failure;
    jobs.push_back({text, family, pointSize});
    return {};
  }
};

struct StartedProgram {
  QString program;
  QStringList arguments;
  QString workingFolder;
};

class RecordingLauncher : public ui::Launcher {
 public:
  std::vector<StartedProgram> started;
  bool succeeds = true;

  bool start(const QString& program, const QStringList& arguments,
             const QString& workingFolder) override {
    started.push_back({program, arguments, workingFolder});
    return succeeds;
  }
};

class MemoryClipboard : public ui::Clipboard {
 public:
  QString contents;
  void setText(const QString& text) override { contents = text; }
  QString text() const override { return contents; }
};

// All five, ready to hand to a window.
struct ScriptedServices {
  ScriptedPrompter prompter;
  SettableClock clock;
  RecordingPrinter printer;
  RecordingLauncher launcher;
  MemoryClipboard clipboard;

  ui::Services services() { return ui::Services{prompter, clock, printer, launcher, clipboard}; }
};

}  // namespace testsupport
