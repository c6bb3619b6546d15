// The one way a test makes temporary files: a fresh folder of its own under
// the system's temporary folder (std::filesystem::temp_directory_path(),
// which follows TMPDIR), removed with everything in it when the object goes
// away. A failed gtest assertion returns from the test body, so the folder
// goes then too. With BRAMLO_KEEP_TEMP=1 in the environment the folder stays,
// and its path is printed on stderr so it can be looked at.
//
// Two objects never share a folder: the name ends in characters mkdtemp
// picks, so tests running at the same time, or a test that makes several,
// cannot meet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

class TempFolder {
 public:
  // Named after the running test, "bramlo-<suite>.<name>-XXXXXX" with
  // characters other than letters, digits, "-", "_" and "." replaced by "_"
  // and the label cut at 64 characters, so that a kept or left folder says
  // whose it is; "bramlo-XXXXXX" outside a test.
  TempFolder();
  // Named "bramlo-<label>-XXXXXX", the label made safe the same way.
  explicit TempFolder(std::string_view label);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, as text.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
