// Message boxes. The window asks through this interface so tests can answer
// with a script and read back exactly what was shown.
#pragma once

#include <QString>

namespace ui {

enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows `text` under `title` with the given buttons and waits for the
  // answer. Ok boxes answer Ok.
  virtual Answer message(const QString& text, const QString& title, Buttons buttons) = 0;
};

}  // namespace ui
