/*
 * Checks TempFolder on a real file system: folder names built from the running test or a given
 * label, placement directly under the system's temporary folder, removal even past a read-only
 * subfolder, and keeping the folder when BRAMLO_KEEP_TEMP=1. The fixture saves and clears that
 * variable before each test and puts it back afterwards, so the outcome does not depend on how the
 * suite was started.
 */
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Runs without BRAMLO_KEEP_TEMP, whatever the suite was started with.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so TearDown can restore the value this run was started with.
    if (const char* keep = std::getenv("BRAMLO_KEEP_TEMP")) keep_ = keep;
    ::unsetenv("BRAMLO_KEEP_TEMP");
  }
  void TearDown() override {
    if (keep_) ::setenv("BRAMLO_KEEP_TEMP", keep_->c_str(), 1);
  }

  // Stays empty when the variable was unset, and then TearDown leaves it unset.
  std::optional<std::string> keep_;
};

// A parameterized test's name holds "/" twice ("Runs/ParameterizedTest.…/0"):
// the folder must still be one folder directly under the temporary folder.
class ParameterizedTest : public TempFolderTest, public ::testing::WithParamInterface<int> {};

// Its full name is "Runs/ParameterizedTest.FreshFoldersGoWithTheirContent/0", with two slashes.
TEST_P(ParameterizedTest, FreshFoldersGoWithTheirContent) {
  fs::path first;
  fs::path second;
  {
    TempFolder a;
    TempFolder b;
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    for (const fs::path& p : {first, second}) {
      // equivalent rather than == because the two paths may differ in spelling yet name the same
      // folder.
      EXPECT_TRUE(fs::equivalent(p.parent_path(), fs::temp_directory_path())) << p;
      EXPECT_TRUE(fs::is_directory(p));
      EXPECT_TRUE(fs::is_empty(p));
      // Both slashes become "_", giving this prefix; rfind(prefix, 0) == 0 is a starts-with test.
      EXPECT_EQ(p.filename().string().rfind("bramlo-Runs_ParameterizedTest.FreshFoldersGoWithTheirContent_0-", 0), 0u)
          << p;
    }
    fs::create_directories(first / "nested" / "deeper");
    std::ofstream(a.file("nested/deeper/file.mdb")) << "rows";
    // A folder the test made read-only, holding a file.
    fs::create_directory(first / "readonly");
    std::ofstream(a.file("readonly/kept.txt")) << "text";
    // Without write permission on readonly, a plain remove_all cannot delete kept.txt, so the
    // destructor has to grant owner rights and try again.
    fs::permissions(first / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(TempFolderTest, ALabelNamesTheFolderWithUnsafeCharactersReplaced) {
  // The space, the slash and the apostrophe each become "_": "ftp root/O'Brien" gives
  // "ftp_root_O_Brien".
  TempFolder folder("ftp root/O'Brien");
  EXPECT_TRUE(fs::equivalent(folder.path().parent_path(), fs::temp_directory_path())) << folder.path();
  EXPECT_EQ(folder.path().filename().string().rfind("bramlo-ftp_root_O_Brien-", 0), 0u) << folder.path();
}

TEST_F(TempFolderTest, KeepsTheFolderAndSaysWhereWhenAskedTo) {
  fs::path kept;
  ::setenv("BRAMLO_KEEP_TEMP", "1", 1);
  ::testing::internal::CaptureStderr();
  {
    TempFolder folder;
    kept = folder.path();
    std::ofstream(folder.file("evidence.txt")) << "look at me";
  }
  // stderr was captured around the destructor, which prints the kept path there.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(kept / "evidence.txt"));
  EXPECT_NE(said.find(kept.string()), std::string::npos) << said;
  // The kept folder is removed by hand; TearDown then restores the variable.
  fs::remove_all(kept);
}

INSTANTIATE_TEST_SUITE_P(Runs, ParameterizedTest, ::testing::Values(0));

}  // namespace
}  // namespace testsupport
