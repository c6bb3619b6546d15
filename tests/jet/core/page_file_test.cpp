// The page file keeps memory bounded: committed pages are written back once
// more than its limit wait, pages of an open change never. A journal beside
// the file rolls back only an epoch whose writer is gone, and only on the
// file it was written for. A run of pages read past the cache reads as the
// same pages read one by one, and pages a scan read ahead as written since.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_bytes.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/database_header.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/page_journal.h"
#include "jet/write_transaction.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Pages first .. first + count - 1, by read() one at a time and by one
// readPages().
std::vector<uint8_t> pageByPage(jet::PageFile& file, uint32_t first, uint32_t count) {
  std::vector<uint8_t> out;
  for (uint32_t page = first; page < first + count; ++page) {
    const std::span<const uint8_t> bytes = file.read(page);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}
std::vector<uint8_t> asRun(jet::PageFile& file, uint32_t first, uint32_t count) {
  std::vector<uint8_t> out(size_t{count} * file.pageSize());
  file.readPages(first, out);
  return out;
}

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

// A run reads what the cache holds over what the disk does (a page changed
// and pages appended since the flush), and a read-only open's run shows the
// original pages of a crashed epoch's journal, as read() does.
TEST_P(PageFileTest, ARunOfPagesReadsAsPageByPage) {
  auto file = openNew(1000);
  const uint32_t pageSize = file->pageSize();
  const auto filled = [pageSize](uint8_t byte) { return std::vector<uint8_t>(pageSize, byte); };
  for (uint8_t i = 0; i < 6; ++i) file->write(file->allocate(), filled(0x10 + i));
  file->flush();
  const uint32_t flushed = file->pageCount();
  file->write(flushed - 3, filled(0x77));
  for (uint8_t i = 0; i < 3; ++i) file->write(file->allocate(), filled(0x30 + i));
  EXPECT_EQ(asRun(*file, 0, file->pageCount()), pageByPage(*file, 0, file->pageCount()));
  EXPECT_EQ(asRun(*file, flushed - 3, 1), filled(0x77));
  EXPECT_EQ(asRun(*file, flushed, 3), pageByPage(*file, flushed, 3));
  try {
    asRun(*file, file->pageCount() - 1, 2);
    ADD_FAILURE() << "a run past the end of the file was read";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3049) << e.what();
  }
  file->flush();
  file.reset();

  leaveJournal(pageSize, flushed + 3, flushed - 2, filled(0x55));
  {
    // The run first, while the cache holds none of the pages.
    auto reader = jet::PageFile::open(name_, true);
    const std::vector<uint8_t> run = asRun(*reader, 0, reader->pageCount());
    EXPECT_EQ(run, pageByPage(*reader, 0, reader->pageCount()));
    EXPECT_EQ(asRun(*reader, flushed - 2, 1), filled(0x55));
  }
  fs::remove(journal_);
  EXPECT_EQ(jet::checkDatabase(name_), std::vector<std::string>{});
  EXPECT_EQ(readback::mdbToolsTables(name_), readback::mdbReaderTables(name_));
}

// A scan's pages read ahead never outlive a write to the disk: a page that
// was dirty in the cache when its run was read, and one changed after, read
// as written once the cache has let them go; and one another open of the
// file changed reads as changed to a read that is not the scan's next.
TEST_P(PageFileTest, PagesReadAheadReadAsWrittenAfterAFlush) {
  auto file = openNew(64);
  const uint32_t pageSize = file->pageSize();
  const auto filled = [pageSize](uint8_t byte) { return std::vector<uint8_t>(pageSize, byte); };
  const auto bytesOf = [](std::span<const uint8_t> page) { return std::vector<uint8_t>(page.begin(), page.end()); };
  const uint32_t first = file->pageCount();
  const uint32_t pages = jet::PageFile::kCleanPages + 256;
  for (uint32_t i = 0; i < pages; ++i) file->write(file->allocate(), filled(static_cast<uint8_t>(i)));
  file->flush();
  file.reset();

  auto reader = jet::PageFile::open(name_, false);
  const uint32_t dirty = first + 10, later = first + 20;
  reader->write(dirty, filled(0xD1));
  // Read one after another, these pages bring a run holding both.
  for (uint32_t page = first; page < first + 5; ++page)
    EXPECT_EQ(bytesOf(reader->read(page)), filled(static_cast<uint8_t>(page - first)));
  reader->write(later, filled(0xD2));
  reader->flush();
  // Read backwards, so that no run replaces the one read: the other pages
  // push both out of the cache.
  for (uint32_t page = first + pages - 1; page > later; --page) reader->read(page);
  EXPECT_EQ(bytesOf(reader->read(dirty)), filled(0xD1));
  EXPECT_EQ(bytesOf(reader->read(later)), filled(0xD2));
  EXPECT_EQ(pageByPage(*reader, first, pages), asRun(*reader, first, pages));
  reader.reset();

  // Another open of the file changes a page of the run; a read that does
  // not go on with the run finds the change.
  auto scanner = jet::PageFile::open(name_, true);
  for (uint32_t page = first; page < first + 2; ++page) scanner->read(page);
  {
    auto writer = jet::PageFile::open(name_, false);
    writer->write(first + 30, filled(0xD3));
    writer->flush();
  }
  EXPECT_EQ(bytesOf(scanner->read(first + 30)), filled(0xD3));
  scanner.reset();
  EXPECT_EQ(jet::checkDatabase(name_), std::vector<std::string>{});
  EXPECT_EQ(readback::mdbToolsTables(name_), readback::mdbReaderTables(name_));
}

// A released page reads as zeros at once, neither journaled nor written
// until the flush, which zeroes it on disk after its commit record; a crash
// at any disk operation of that flush leaves the file as before it or after
// it, and a read-only open meanwhile shows the same. A page released and
// then written again (a change rolled back) is not handed out again.
TEST_P(PageFileTest, AReleasedPageIsZeroedOnDiskAfterTheCommit) {
  auto file = openNew(1000);
  const uint32_t pageSize = file->pageSize();
  const auto filled = [pageSize](uint8_t byte) { return std::vector<uint8_t>(pageSize, byte); };
  for (uint8_t i = 0; i < 6; ++i) file->write(file->allocate(), filled(0x10 + i));
  file->flush();
  const uint32_t last = file->pageCount() - 1;
  file.reset();
  const std::string base = temp_.file("base.mdb");
  fs::copy_file(name_, base);
  const std::vector<uint8_t> before = testing_support::readBytes(name_);
  std::vector<uint8_t> after = before;
  const auto put = [&after, pageSize](uint32_t page, uint8_t byte) {
    std::fill_n(after.begin() + size_t{page} * pageSize, pageSize, byte);
  };
  put(last - 4, 0);
  put(last - 3, 0x66);
  put(last - 2, 0x12);
  put(last, 0);

  int befores = 0, afters = 0;
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 100; ++n) {
    SCOPED_TRACE("crash at disk operation " + std::to_string(n));
    fs::remove(name_);
    fs::copy_file(base, name_);
    {
      auto writer = jet::PageFile::open(name_, false);
      for (uint32_t page : {last - 4, last - 3, last - 2, last}) writer->release(page);
      EXPECT_EQ(pageByPage(*writer, last - 2, 1), filled(0));
      EXPECT_EQ(asRun(*writer, last - 4, 1), filled(0));
      writer->write(last - 2, filled(0x12));  // taken back from reuse
      EXPECT_EQ(writer->allocate(), last);
      EXPECT_EQ(writer->allocate(), last - 3);
      writer->write(last - 3, filled(0x66));
      writer->release(last);
      jet::PageFile::failDiskWritesFrom(n);
      try {
        writer->flush();
        completed = true;
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), 3043) << e.what();
      }
    }
    jet::PageFile::failDiskWritesFrom(std::nullopt);
    std::vector<uint8_t> shown;
    {
      auto reader = jet::PageFile::open(name_, true);
      shown = asRun(*reader, 0, reader->pageCount());
    }
    jet::PageFile::open(name_, false).reset();
    EXPECT_FALSE(fs::exists(journal_));
    const std::vector<uint8_t> state = testing_support::readBytes(name_);
    EXPECT_EQ(shown, state);
    befores += state == before;
    afters += state == after;
    EXPECT_TRUE(state == before || state == after) << "the file is neither as before nor as after the flush";
  }
  EXPECT_TRUE(completed);
  // Crashes before the commit record roll back, after it (zeroing) forward.
  EXPECT_GT(befores, 1);
  EXPECT_GT(afters, 1);
  EXPECT_EQ(jet::checkDatabase(name_), std::vector<std::string>{});
  EXPECT_EQ(readback::mdbToolsTables(name_), readback::mdbReaderTables(name_));
}

// A file whose header holds a database key stores every page but the
// header RC4-encoded under the key xor the page number: a run reads the
// pages decoded, as read() does, and both readers read the keyed file as
// the plain one.
TEST_P(PageFileTest, ARunOfAKeyedFileReadsDecoded) {
  openNew(1000).reset();
  const jet::Layout& layout = jet::layoutFor(GetParam());
  const std::vector<uint8_t> plain = testing_support::readBytes(name_);
  std::vector<uint8_t> keyed = plain;
  constexpr uint32_t kKey = 0x5EC7A3B1;
  const std::span<uint8_t> header(keyed.data(), layout.pageSize);
  jet::toggleHeaderObfuscation(GetParam(), header);
  jet::writeU32(header, layout.headerDatabaseKey, kKey);
  jet::toggleHeaderObfuscation(GetParam(), header);
  for (size_t page = 1; page < keyed.size() / layout.pageSize; ++page)
    jet::rc4Apply(kKey ^ static_cast<uint32_t>(page),
                  std::span<uint8_t>(keyed).subspan(page * layout.pageSize, layout.pageSize));
  const std::vector<std::string> tables = readback::mdbToolsTables(name_);
  testing_support::writeBytes(name_, keyed);

  auto file = jet::PageFile::open(name_, true);
  const uint32_t pages = file->pageCount();
  const std::vector<uint8_t> run = asRun(*file, 1, pages - 1);
  EXPECT_EQ(run, std::vector<uint8_t>(plain.begin() + layout.pageSize, plain.end()));
  EXPECT_EQ(run, pageByPage(*file, 1, pages - 1));
  EXPECT_EQ(readback::mdbToolsTables(name_), tables);
  EXPECT_EQ(readback::mdbReaderTables(name_), tables);
  file.reset();

  // A page released lies on disk as a zero page encoded.
  const std::vector<uint8_t> zeros(layout.pageSize, 0);
  {
    auto writer = jet::PageFile::open(name_, false);
    const uint32_t page = writer->allocate();
    writer->write(page, std::vector<uint8_t>(layout.pageSize, 0x42));
    writer->flush();
    writer->release(page);
    writer->flush();
  }
  std::vector<uint8_t> encoded = zeros;
  jet::rc4Apply(kKey ^ pages, encoded);
  const std::vector<uint8_t> bytes = testing_support::readBytes(name_);
  ASSERT_EQ(bytes.size(), size_t{pages + 1} * layout.pageSize);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - layout.pageSize, bytes.end()), encoded);
  EXPECT_EQ(pageByPage(*jet::PageFile::open(name_, true), pages, 1), zeros);
}

INSTANTIATE_TEST_SUITE_P(Versions, PageFileTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
