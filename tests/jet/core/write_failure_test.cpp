// A write that fails part-way leaves a consistent file: the scenarios below
// run once per page write, the n-th write failing, and after each run the
// file must pass check and read the same in the independent readers. A
// crash while flushing, stopping every disk write from the n-th on, leaves
// a file all readers read alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/write_transaction.h"
#include "readback.h"

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jet::Value;

jet::ColumnDef column(const std::string& name, ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

// Inserts with long values, a growing update, a delete and a unique-key
// refusal on a table with two indexes. Returns normally only when every
// step succeeded.
void scenario(const std::string& file) {
  auto db = jet::Database::open(file);
  jet::Table& t = db->table("Parts");
  std::vector<jet::RowId> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(t.insert({Value::longInt(i), Value::text("part " + std::to_string(i)),
                            Value::text(std::string(i % 3 == 0 ? 6000 : 40, 'n'))}));
  t.update(ids[2], {Value::longInt(2), Value::text(std::string(200, 'w')), Value::text("short")});
  t.remove(ids[5]);
  EXPECT_THROW(t.insert({Value::longInt(3), Value::text("again"), Value()}), jet::Error);
}

class WriteFailureTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  // base.mdb: table Parts (Id, Name, Notes memo), a primary key on Id and
  // an index on Name, holding `rows` rows.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bramlo-fail-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    base_ = (dir_ / "base.mdb").string();
    file_ = (dir_ / "run.mdb").string();
  }
  void TearDown() override {
    jet::WriteTransaction::failWriteNumber(std::nullopt);
    jet::PageFile::failDiskWritesFrom(std::nullopt);
    fs::remove_all(dir_);
  }
  void createBase(int rows) {
    auto db = jet::Database::create(base_, GetParam());
    jet::Table& t = db->createTable("Parts", {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 200),
                                              column("Notes", ColumnType::Memo)});
    db->createIndex("Parts", {"PrimaryKey", {{"Id", false}}, true, true});
    db->createIndex("Parts", {"ByName", {{"Name", true}}});
    for (int i = 0; i < rows; ++i) t.insert({Value::longInt(i), Value::text("part " + std::to_string(i)), Value()});
  }
  void copyBase() {
    fs::remove(file_);
    fs::copy_file(base_, file_);
  }

  fs::path dir_;
  std::string base_, file_;
};

TEST_P(WriteFailureTest, EveryFailedWriteLeavesAConsistentFile) {
  createBase(0);
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 2000; ++n) {
    copyBase();
    jet::WriteTransaction::failWriteNumber(n);
    try {
      scenario(file_);
      completed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3043) << "write " << n << ": " << e.what();
    }
    jet::WriteTransaction::failWriteNumber(std::nullopt);
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{}) << "failure at write " << n;
    readback::expectReadersAgree(file_, "Parts");
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
}

// Pages a failed change appended are handed back: whichever write of an
// insert needing several new pages fails, the file does not grow.
TEST_P(WriteFailureTest, PagesOfAFailedChangeDoNotExtendTheFile) {
  createBase(40);
  copyBase();
  const uintmax_t before = fs::file_size(file_);
  bool inserted = false;
  for (uint64_t n = 0; !inserted && n < 200; ++n) {
    {
      auto db = jet::Database::open(file_);
      jet::Table& t = db->table("Parts");
      jet::WriteTransaction::failWriteNumber(n);
      try {
        t.insert({Value::longInt(100), Value::text("big"), Value::text(std::string(9000, 'x'))});
        inserted = true;
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), 3043) << e.what();
      }
      jet::WriteTransaction::failWriteNumber(std::nullopt);
    }
    if (!inserted) {
      EXPECT_EQ(fs::file_size(file_), before) << "failure at write " << n;
    }
  }
  EXPECT_TRUE(inserted);
  EXPECT_GT(fs::file_size(file_), before);
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Requires a reader's export of Parts to hold only rows the test wrote: the
// header, then Ids below `idLimit`, none twice.
void expectKnownRows(const std::vector<readback::CsvRow>& rows, int idLimit, const std::string& who) {
  ASSERT_FALSE(rows.empty()) << who;
  EXPECT_EQ(rows[0], (readback::CsvRow{"Id", "Name", "Notes"})) << who;
  std::set<int> seen;
  for (size_t r = 1; r < rows.size(); ++r) {
    const int id = std::stoi(rows[r].at(0));
    EXPECT_TRUE(id >= 0 && id < idLimit && seen.insert(id).second) << who << ": row with Id " << id;
  }
}

// Inserts (long values among them), a growing update and a delete, then a
// flush that crashes at its n-th disk write. A crash before the existing
// pages change leaves the file exactly as it was (new pages past its end
// aside). A crash among the existing pages can leave them half changed:
// check may then find rows without their index entries or row count, and
// a row moved by the update may show in one reader and not another, but
// every reader still reads the file, and only rows the test wrote. A
// flush that completes leaves a consistent file.
TEST_P(WriteFailureTest, ACrashAtAnyWriteOfAFlushLeavesAReadableFile) {
  createBase(40);
  const std::vector<readback::CsvRow> original = readback::engineExport(base_, "Parts");
  const std::vector<char> baseBytes = fileBytes(base_);
  bool completed = false;
  int crashesBeforeExistingPages = 0, crashesAmongExistingPages = 0;
  for (uint64_t n = 0; !completed && n < 500; ++n) {
    SCOPED_TRACE("crash at disk write " + std::to_string(n));
    copyBase();
    try {
      auto db = jet::Database::open(file_);
      jet::Table& t = db->table("Parts");
      std::vector<jet::RowId> ids;
      for (int i = 40; i < 70; ++i)
        ids.push_back(t.insert({Value::longInt(i), Value::text("part " + std::to_string(i)),
                                Value::text(std::string(i % 10 == 0 ? 5000 : 30, 'n'))}));
      t.update(ids[3], {Value::longInt(43), Value::text(std::string(150, 'w')), Value::text("short")});
      t.remove(ids[7]);
      jet::PageFile::failDiskWritesFrom(n);
      db->flush();
      completed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3043) << e.what();
    }
    jet::PageFile::failDiskWritesFrom(std::nullopt);
    const std::vector<char> bytes = fileBytes(file_);
    if (completed) {
      EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
      readback::expectReadersAgree(file_, "Parts");
    } else if (bytes.size() >= baseBytes.size() && std::equal(baseBytes.begin(), baseBytes.end(), bytes.begin())) {
      ++crashesBeforeExistingPages;
      EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
      readback::expectTableReads(file_, "Parts", original, true);
    } else {
      ++crashesAmongExistingPages;
      expectKnownRows(readback::engineExport(file_, "Parts"), 70, "engine");
      expectKnownRows(readback::mdbExport(file_, "Parts"), 70, "mdb-export");
      expectKnownRows(readback::mdbReaderExport(file_, "Parts"), 70, "mdb-reader");
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(crashesBeforeExistingPages, 1);
  EXPECT_GT(crashesAmongExistingPages, 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, WriteFailureTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
