// The page file keeps memory bounded: committed pages are written back once
// more than its limit wait, pages of an open change never. A journal beside
// the file rolls back only an epoch whose writer is gone, and only on the
// file it was written for.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/page_journal.h"
#include "jet/write_transaction.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class PageFileTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    name_ = temp_.file("pagefile.mdb");
    journal_ = jet::journalPathFor(name_);
  }
  // A new, empty database opened for writing; before_ is its size.
  std::unique_ptr<jet::PageFile> openNew(size_t dirtyPageLimit) {
    jet::Database::create(name_, GetParam());
    before_ = fs::file_size(name_);
    auto file = jet::PageFile::open(name_, false);
    file->setDirtyPageLimit(dirtyPageLimit);
    return file;
  }
  // Leaves a journal beside the file as a crashed writer would: its
  // original length is `originalPages`, and it holds `image` for `page`.
  void leaveJournal(uint32_t pageSize, uint32_t originalPages, uint32_t page, const std::vector<uint8_t>& image) {
    jet::PageJournal journal(name_, pageSize, originalPages);
    journal.add(page, image);
    journal.writeOut(jet::Durability::Synced);
  }

  testsupport::TempFolder temp_;
  std::string name_, journal_;
  uintmax_t before_ = 0;
};

TEST_P(PageFileTest, CommittedPagesAreWrittenBackAtTheLimitOpenChangesNever) {
  const std::string& name = name_;
  auto file = openNew(8);
  const uintmax_t before = before_;
  const uint32_t pageSize = file->pageSize();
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
}

// Write-backs begin an epoch and leave its journal until the flush. Opening
// the file meanwhile, to read or to write, finds the journal's writer alive:
// it neither rolls the epoch back nor reads the original pages in place of
// the written ones.
TEST_P(PageFileTest, AnotherOpenLeavesALiveEpochAlone) {
  auto writer = openNew(4);
  const uint32_t pageSize = writer->pageSize();
  const std::vector<uint8_t> page(pageSize, 0x5A);
  for (int i = 0; i < 10; ++i) writer->write(writer->allocate(), page);
  ASSERT_TRUE(fs::exists(journal_));
  const auto onDisk = static_cast<uint32_t>(fs::file_size(name_) / pageSize);
  ASSERT_GT(onDisk, before_ / pageSize);
  EXPECT_EQ(jet::PageFile::open(name_, true)->pageCount(), onDisk);
  EXPECT_EQ(jet::PageFile::open(name_, false)->pageCount(), onDisk);
  EXPECT_TRUE(fs::exists(journal_));
  writer->flush();
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(fs::file_size(name_), before_ + 10 * pageSize);
}

// A journal left beside a name must not roll back a file created later
// under it, and one whose pages lie past the file's end is refused, the
// file left as it is.
TEST_P(PageFileTest, AJournalOnlyRollsBackItsOwnFile) {
  jet::Database::create(name_, GetParam());
  const uint32_t pageSize = jet::PageFile::open(name_, true)->pageSize();
  const auto pages = static_cast<uint32_t>(fs::file_size(name_) / pageSize);
  const std::vector<uint8_t> garbage(pageSize, 0xEE);
  leaveJournal(pageSize, pages, 2, garbage);
  fs::remove(name_);
  jet::Database::create(name_, GetParam());
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(jet::checkDatabase(name_), std::vector<std::string>{});

  leaveJournal(pageSize, pages + 5, 2, garbage);
  const uintmax_t size = fs::file_size(name_);
  for (bool readOnly : {true, false}) {
    try {
      jet::PageFile::open(name_, readOnly);
      ADD_FAILURE() << "a journal that does not fit opened, read-only: " << readOnly;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3049) << e.what();
    }
  }
  EXPECT_TRUE(fs::exists(journal_));
  EXPECT_EQ(fs::file_size(name_), size);
  fs::remove(journal_);
  EXPECT_EQ(jet::checkDatabase(name_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Versions, PageFileTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
