// The services a window receives for everything a test cannot click
// through. The window does not own them.
#pragma once

#include "platform/ui/clipboard.h"
#include "platform/ui/clock.h"
#include "platform/ui/launcher.h"
#include "platform/ui/printer.h"
#include "platform/ui/prompter.h"

namespace ui {

struct Services {
  Prompter& prompter;
  Clock& clock;
  Printer& printer;
  Launcher& launcher;
  Clipboard& clipboard;
};

}  // namespace ui
