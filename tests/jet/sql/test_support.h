// Helpers of the SQL tests: a fresh folder per test (removed afterwards)
// into which Access-written fixtures are copied, and readable printing of
// values in failure messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "jet/sql/value_ops.h"

namespace sqltest {

class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("bramlo-sql-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
             info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

  // A writable copy of an Access-written fixture, or "" when the shared
  // fixtures are absent.
  std::string fixtureCopy(const std::string& name) const {
    const std::filesystem::path source = std::filesystem::path(BRAMLO_FIXTURES_DIR) / "jet" / name;
    if (!std::filesystem::exists(source)) return {};
    const std::string target = file(name);
    std::filesystem::copy_file(source, target);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace sqltest

namespace jet {

inline void PrintTo(const Value& v, std::ostream* out) {
  if (v.isNull()) *out << "Null";
  else *out << "kind " << static_cast<int>(v.kind()) << " '" << jet::sql::textOf(v) << "'";
}

}  // namespace jet
