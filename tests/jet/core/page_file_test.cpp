// The page file keeps memory bounded: committed pages are written back once
// more than its limit wait, pages of an open change never.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/write_transaction.h"
#include "readback.h"

namespace {

namespace fs = std::filesystem;

class PageFileTest : public ::testing::TestWithParam<jet::Format> {};

TEST_P(PageFileTest, CommittedPagesAreWrittenBackAtTheLimitOpenChangesNever) {
  const fs::path path = fs::temp_directory_path() / ("bramlo-pagefile-" + std::to_string(::getpid()) + ".mdb");
  const std::string name = path.string();
  fs::remove(path);
  jet::Database::create(name, GetParam());
  const uintmax_t before = fs::file_size(name);
  auto file = jet::PageFile::open(name, false);
  const uint32_t pageSize = file->pageSize();
  file->setDirtyPageLimit(8);
  const std::vector<uint8_t> page(pageSize, 0x5A);
  {
    jet::WriteTransaction tx(*file);
    for (int i = 0; i < 20; ++i) tx.write(tx.allocate(), page);
    // The change is open: all of it stays in memory.
    EXPECT_GE(file->dirtyPageCount(), 20u);
    EXPECT_EQ(fs::file_size(name), before);
    tx.commit();
  }
  {
    // The next change starts by writing the committed pages back.
    jet::WriteTransaction tx(*file);
    EXPECT_EQ(file->dirtyPageCount(), 0u);
    EXPECT_EQ(fs::file_size(name), before + 20 * pageSize);
  }
  // Outside any change, writes past the limit go to disk as they come.
  for (int i = 0; i < 30; ++i) {
    file->write(file->allocate(), page);
    EXPECT_LE(file->dirtyPageCount(), 8u);
  }
  EXPECT_GE(fs::file_size(name), before + 42 * pageSize);
  file->flush();
  EXPECT_EQ(fs::file_size(name), before + 50 * pageSize);
  const uint32_t last = file->pageCount() - 1;
  file.reset();
  auto reopened = jet::PageFile::open(name, true);
  auto read = reopened->read(last);
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), page);
  reopened.reset();
  // The pages are no table's: the file stays a sound, empty database.
  EXPECT_EQ(jet::checkDatabase(name), std::vector<std::string>{});
  EXPECT_EQ(readback::mdbToolsTables(name), readback::mdbReaderTables(name));
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Versions, PageFileTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
