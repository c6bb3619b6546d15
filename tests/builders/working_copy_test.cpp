// Publishing a build: the target changes only by the rename of a complete,
// checked, compacted file; every failure leaves it byte for byte.
#include "builders/working_copy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "jet/core/readback.h"
#include "jet/dao.h"
#include "jet/disk_io.h"
#include "jet/error.h"
#include "jet/sql/test_support.h"

namespace {

namespace fs = std::filesystem;
using jet::dao::DBEngine;

// Reads the whole file as raw bytes, so a comparison catches any change to the file, not just
// changed rows. A missing file reads as an empty string.
std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each publishing test runs once for Jet3 and once for Jet4, through the instantiation at the end.
class Publishing : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    // Every test starts from a one-row target whose bytes are kept in before_ to compare against
    // after a failure.
    target_ = folder_.path() / "update.mdb";
    auto db = DBEngine::CreateDatabase(target_.string(), GetParam());
    db->Execute("CREATE TABLE Item (i_number LONG, i_name TEXT(20))");
    db->Execute("CREATE UNIQUE INDEX ByNumber ON Item (i_number)");
    db->Execute("INSERT INTO Item VALUES (1, 'old')");
    db->Close();
    before_ = bytesOf(target_);
  }

  // Empties the working copy and fills it with `name`.
  static void refill(const fs::path& file, const std::string& name) {
    auto db = DBEngine::OpenDatabase(file.string());
    db->Execute("DELETE FROM Item");
    db->Execute("INSERT INTO Item VALUES (2, ?)", jet::dao::Params{jet::Value::text(name)});
    db->Close();
  }

  // Lists every entry in the folder except the target, so any working, compacted or temporary file
  // left behind shows up.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_.path())) {
      if (e.path() != target_) names.push_back(e.path().filename().string());
    }
    return names;
  }

  sqltest::TempFolder folder_;
  fs::path target_;
  std::string before_;
};

TEST_P(Publishing, ACompleteBuildReplacesTheTargetAndLeavesNothingBehind) {
  const fs::path compacted = folder_.path() / "web1.mdb";
  // A stale file under the compacted name must not stop publishing, and it must be gone
  // afterwards.
  std::ofstream(compacted) << "left by an earlier run";
  {
    builders::WorkingCopy copy(target_);
    // The working copy starts as an exact byte copy of the target.
    EXPECT_EQ(bytesOf(copy.path()), before_);
    refill(copy.path(), "new");
    // After the scope ends, neither the working copy nor the compacted file may remain.
    copy.publish(compacted);
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  readback::expectTableReads(target_.string(), "Item", {{"i_number", "i_name"}, {"2", "new"}});
  auto db = DBEngine::OpenDatabase(target_.string(), true);
  // Reopening read-only shows that publishing kept the target's format.
  EXPECT_EQ(db->engine().format(), GetParam());
}

TEST_P(Publishing, AFailedBuildKeepsTheTargetByteForByte) {
  {  // the build fails before publishing
    builders::WorkingCopy copy(target_);
    // The copy is destroyed without publish, which must discard it and leave the target untouched.
    refill(copy.path(), "half");
  }
  EXPECT_EQ(bytesOf(target_), before_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // publishing fails: the compacted file's name is taken by a folder
  const fs::path blocked = folder_.path() / "web1.mdb";
  // A non-empty folder at the compacted path makes publish throw. The folder stays, which is why
  // leftovers then lists web1.mdb.
  fs::create_directories(blocked / "inside");
  {
    builders::WorkingCopy copy(target_);
    refill(copy.path(), "never");
    EXPECT_THROW(copy.publish(blocked), jet::Error);
  }
  EXPECT_EQ(bytesOf(target_), before_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"web1.mdb"});
}

// A file that fails the check never takes the target's name, and is gone.
TEST_P(Publishing, ADamagedFileIsNotRenamedOverTheTarget) {
  const fs::path damaged = folder_.path() / "web1.mdb";
  fs::copy_file(target_, damaged);
  // Cutting off the last 100 bytes damages the copy. The check must report kDatabaseCorrupt with
  // the file name in the description, and must delete the damaged file.
  fs::resize_file(damaged, fs::file_size(damaged) - 100);
  try {
    builders::replaceWithChecked(damaged, target_);
    FAIL() << "the damaged file was published";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt);
    EXPECT_NE(e.description().find("web1.mdb' is damaged: "), std::string::npos) << e.description();
  }
  EXPECT_EQ(bytesOf(target_), before_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Nor does one whose data could not be synced (a disk failing).
TEST_P(Publishing, AFileThatCannotBeSyncedIsNotRenamedOverTheTarget) {
  const fs::path compacted = folder_.path() / "web1.mdb";
  DBEngine::CompactDatabase(target_.string(), compacted.string());
  jet::disk::failFrom(0);
  // ADD_FAILURE is used rather than FAIL so the test keeps going and the failFrom(std::nullopt)
  // reset below always runs.
  try {
    builders::replaceWithChecked(compacted, target_);
    ADD_FAILURE() << "the file was published";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kDiskIo) << e.description();
  }
  jet::disk::failFrom(std::nullopt);
  EXPECT_EQ(bytesOf(target_), before_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_P(Publishing, ReplaceWithCopyIsAllOrNothing) {
  const fs::path numbered = folder_.path() / "update00.mdb";
  std::ofstream(numbered) << "previous";
  // A copy from a missing source throws and leaves the destination's old bytes in place.
  EXPECT_THROW(builders::replaceWithCopy(folder_.path() / "missing.mdb", numbered), jet::Error);
  EXPECT_EQ(bytesOf(numbered), "previous");
  builders::replaceWithCopy(target_, numbered);
  EXPECT_EQ(bytesOf(numbered), before_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"update00.mdb"});

  // A copy made in the background reads the file it opened, whatever
  // takes that name meanwhile; one never committed leaves nothing.
  std::ofstream(numbered) << "previous";
  {
    // A StagedCopy destroyed without commit leaves the destination as it was and no extra file.
    builders::StagedCopy abandoned(target_, numbered);
  }
  EXPECT_EQ(bytesOf(numbered), "previous");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"update00.mdb"});
  const fs::path moved = folder_.path() / "moved.mdb";
  builders::StagedCopy staged(target_, numbered);
  // The source is moved away and a new file takes its name before commit. The committed copy still
  // holds the original bytes, so it reads the file opened at construction.
  fs::rename(target_, moved);
  std::ofstream(target_) << "replaced meanwhile";
  staged.commit();
  EXPECT_EQ(bytesOf(numbered), before_);
}

TEST(WorkingCopy, AMissingTargetIsNamed) {
  try {
    // A missing target makes the constructor throw kFileNotFound with the path in the message.
    builders::WorkingCopy copy("/nonexistent/update.mdb");
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kFileNotFound);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/update.mdb"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, Publishing,
                         ::testing::Values(jet::Format::Jet3, jet::Format::Jet4));

}  // namespace
