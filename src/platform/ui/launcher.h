// Starting another program without waiting for it.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `program` with `arguments` in `workingFolder`; true when it
  // started.
  virtual bool start(const QString& program, const QStringList& arguments,
                     const QString& workingFolder) = 0;
};

class ProcessLauncher : public Launcher {
 public:
  bool start(const QString& program, const QStringList& arguments,
             const QString& workingFolder) override;
};

}  // namespace ui
