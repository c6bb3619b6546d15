// The clipboard as plain text.
#pragma once

#include <QString>

namespace ui {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const QString& text) = 0;
  virtual QString text() const = 0;
};

class SystemClipboard : public Clipboard {
 public:
  void setText(const QString& text) override;
  QString text() const override;
};

}  // namespace ui
