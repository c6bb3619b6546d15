// One QApplication for the whole test program; the windows need it.
#include <QApplication>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>

#include "support/temp_folder.h"

namespace {

class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    // Without XDG_RUNTIME_DIR, Qt makes "runtime-<user>" in the temporary
    // folder and leaves it there; a folder of ours goes at the end.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      runtime_.emplace("qt-runtime");
      ::setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "mainwindow_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    if (runtime_) {
      ::unsetenv("XDG_RUNTIME_DIR");
      runtime_.reset();
    }
  }

 private:
  QApplication* app_ = nullptr;
  std::optional<testsupport::TempFolder> runtime_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
