#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// A file name holds the label whole: "/" of a parameterized test's name
// would make a folder in a folder, which removing the inner one leaves. The
// length is capped because tests store paths in fields of limited width.
std::string safeLabel(std::string_view text) {
  constexpr std::size_t kLongest = 64;
  std::string label(text.substr(0, kLongest));
  for (char& c : label) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  return label;
}

std::string currentTestLabel() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return {};
  return std::string(test->test_suite_name()) + "." + test->name();
}

fs::path makeFolder(std::string_view label) {
  const std::string prefix = label.empty() ? "bramlo-" : "bramlo-" + safeLabel(label) + "-";
  // Absolute, since tests change the current folder while they use it.
  std::string pattern = (fs::absolute(fs::temp_directory_path()) / (prefix + "XXXXXX")).lexically_normal().string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "could not make " + pattern);
  }
  return pattern;
}

// Gives the owner every right on `folder` and the folders in it, so that a
// test which left a read-only folder behind (on purpose, or by failing
// before it restored the rights) cannot keep its files from being removed.
void grantOwnerAccess(const fs::path& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator entry(folder, ignored), end; entry != end; entry.increment(ignored)) {
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) grantOwnerAccess(entry->path());
  }
}

bool keepWanted() {
  const char* keep = std::getenv("BRAMLO_KEEP_TEMP");
  return keep != nullptr && std::string_view(keep) == "1";
}

}  // namespace

TempFolder::TempFolder() : path_(makeFolder(currentTestLabel())) {}

TempFolder::TempFolder(std::string_view label) : path_(makeFolder(label)) {}

TempFolder::~TempFolder() {
  if (keepWanted()) {
    std::cerr << "BRAMLO_KEEP_TEMP=1: kept " << path_.string() << "\n";
    return;
  }
  std::error_code error;
  fs::remove_all(path_, error);
  if (!error) return;
  grantOwnerAccess(path_);
  error.clear();
  fs::remove_all(path_, error);
  if (error) std::cerr << "could not remove the temporary folder " << path_.string() << ": " << error.message() << "\n";
}

}  // namespace testsupport
