// Helpers of the SQL tests: the test's own temporary folder, into which
// Access-written fixtures are copied, and readable printing of
// values in failure messages.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "jet/sql/value_ops.h"
#include "support/temp_folder.h"

namespace sqltest {

class TempFolder : public testsupport::TempFolder {
 public:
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
};

}  // namespace sqltest

namespace jet {

inline void PrintTo(const Value& v, std::ostream* out) {
  if (v.isNull()) *out << "Null";
  else *out << "kind " << static_cast<int>(v.kind()) << " '" << jet::sql::textOf(v) << "'";
}

}  // namespace jet
