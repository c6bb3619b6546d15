// A write that fails part-way leaves a consistent file: the scenarios below
// run once per page write, the n-th write failing, and after each run the
// file must pass check and read the same in the independent readers. A
// crash while flushing, stopping every disk operation from the n-th on,
// leaves a journal that rolls the file back to where the last flush left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/database_impl.h"
#include "jet/page_file.h"
#include "jet/page_journal.h"
#include "jet/write_transaction.h"
#include "readback.h"
#include "support/temp_folder.h"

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
    base_ = (dir_ / "base.mdb").string();
    file_ = (dir_ / "run.mdb").string();
  }
  void TearDown() override {
    jet::WriteTransaction::failWriteNumber(std::nullopt);
    jet::PageFile::failDiskWritesFrom(std::nullopt);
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
  // Runs `statements` from a fresh copy of base.mdb once per disk
  // operation, the n-th and every later one failing, until a run
  // completes. Reopened, the file must be byte for byte one of `states`
  // (before, after), each met at least once, the first more than once.
  void expectEachCrashLeavesBeforeOrAfter(const std::vector<std::vector<char>>& states,
                                          const std::function<void(std::optional<uint64_t>)>& statements);

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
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

void WriteFailureTest::expectEachCrashLeavesBeforeOrAfter(
    const std::vector<std::vector<char>>& states, const std::function<void(std::optional<uint64_t>)>& statements) {
  std::vector<int> seen(states.size(), 0);
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 4000; ++n) {
    SCOPED_TRACE("crash at disk operation " + std::to_string(n));
    copyBase();
    try {
      statements(n);
      completed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3043) << e.what();
    }
    jet::PageFile::failDiskWritesFrom(std::nullopt);
    jet::Database::open(file_).reset();
    const auto state = std::find(states.begin(), states.end(), fileBytes(file_));
    ASSERT_NE(state, states.end()) << "the file is none of the flushed states";
    ++seen[static_cast<size_t>(state - states.begin())];
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(seen[0], 1);
  EXPECT_GE(seen[1], 1);
}

// Two flushes over one open database: rows 40-69, a fifth with long
// values, and names long enough to split the ByName index's pages, then a
// deferred flush; then a growing update, a delete and ten more rows, and a
// synced flush. Dirty pages are written back past 8, so the second epoch
// journals pages across several write-backs before its flush. Disk
// operations fail from the `crashAt`-th on.
void twoFlushes(const std::string& file, std::optional<uint64_t> crashAt,
                const std::function<void()>& afterDeferredFlush = [] {}) {
  auto db = jet::Database::open(file);
  static_cast<jet::DatabaseImpl&>(*db).file().setDirtyPageLimit(8);
  jet::PageFile::failDiskWritesFrom(crashAt);
  jet::Table& t = db->table("Parts");
  auto insert = [&t](int id) {
    return t.insert({Value::longInt(id), Value::text("part " + std::to_string(id) + std::string(100, 'p')),
                     Value::text(std::string(id % 5 == 0 ? 5000 : 30, 'n'))});
  };
  std::vector<jet::RowId> ids;
  for (int id = 40; id < 70; ++id) ids.push_back(insert(id));
  db->flush(jet::Durability::Deferred);
  afterDeferredFlush();
  t.update(ids[3], {Value::longInt(43), Value::text(std::string(150, 'w')), Value::text(std::string(3000, 'u'))});
  t.remove(ids[7]);
  for (int id = 70; id < 80; ++id) insert(id);
  db->flush();
}

// A crash at any disk operation of two flushes (journal records and syncs,
// page runs, deleting the journal) leaves the file, once reopened, exactly
// as one of the flushes left it: byte for byte the file before them, after
// the deferred one, or after both. Before that reopening, a read-only open
// already shows that state and check finds nothing wrong; reopening for
// writing rolls the journal back and deletes it. The three states read
// alike in mdb-export, mdb-reader and our engine.
TEST_P(WriteFailureTest, ACrashAtAnyDiskWriteLeavesTheStateBeforeOrAfterAFlush) {
  createBase(40);
  const std::string journal = jet::journalPathFor(file_);
  std::vector<std::vector<char>> states = {fileBytes(base_)};
  copyBase();
  twoFlushes(file_, std::nullopt, [&] { states.push_back(fileBytes(file_)); });
  states.push_back(fileBytes(file_));
  std::vector<std::vector<readback::CsvRow>> exports;
  for (size_t i = 0; i < states.size(); ++i) {
    const std::string copy = (dir_ / ("state" + std::to_string(i) + ".mdb")).string();
    std::ofstream(copy, std::ios::binary).write(states[i].data(), static_cast<std::streamsize>(states[i].size()));
    EXPECT_EQ(jet::checkDatabase(copy), std::vector<std::string>{}) << "state " << i;
    readback::expectReadersAgree(copy, "Parts");
    exports.push_back(readback::engineExport(copy, "Parts"));
  }
  ASSERT_EQ(exports[0].size(), 41u);
  ASSERT_EQ(exports[1].size(), 71u);
  ASSERT_EQ(exports[2].size(), 80u);

  std::vector<int> seen(states.size(), 0);
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 2000; ++n) {
    SCOPED_TRACE("crash at disk operation " + std::to_string(n));
    copyBase();
    try {
      twoFlushes(file_, n);
      completed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3043) << e.what();
    }
    jet::PageFile::failDiskWritesFrom(std::nullopt);
    const bool journalLeft = fs::exists(journal);
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{}) << "read-only, journal left: " << journalLeft;
    const std::vector<readback::CsvRow> readOnlyView = readback::engineExport(file_, "Parts");
    EXPECT_EQ(fs::exists(journal), journalLeft) << "a read-only open must leave the journal";
    jet::Database::open(file_).reset();  // rolls back and deletes the journal
    EXPECT_FALSE(fs::exists(journal));
    const auto state = std::find(states.begin(), states.end(), fileBytes(file_));
    ASSERT_NE(state, states.end()) << "the file is none of the flushed states";
    const auto index = static_cast<size_t>(state - states.begin());
    ++seen[index];
    EXPECT_EQ(readOnlyView, exports[index]);
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(seen[0], 1);
  EXPECT_GT(seen[1], 1);
  EXPECT_GE(seen[2], 2);
}

// Three deferred flushes over one open database, as a run of small
// statements makes them: 30 rows, then one row changed, then one deleted
// and five added. The second epoch journals fewer pages than the first, so
// the journal kept between epochs holds records of the first after its
// own. Between the second and the third, another open for writing finds
// that journal and deletes it as a leftover; the third epoch, written back
// past 8 dirty pages, must then journal beside the file all the same.
// `flushed` counts the flushes that returned; with `states`, the file's
// bytes are kept after each. Disk operations fail from the `crashAt`-th on.
void deferredFlushes(const std::string& file, std::optional<uint64_t> crashAt, int& flushed,
                     std::vector<std::vector<char>>* states = nullptr) {
  auto db = jet::Database::open(file);
  static_cast<jet::DatabaseImpl&>(*db).file().setDirtyPageLimit(8);
  jet::PageFile::failDiskWritesFrom(crashAt);
  jet::Table& t = db->table("Parts");
  const auto insert = [&t](int id, size_t notes) {
    return t.insert({Value::longInt(id), Value::text("part " + std::to_string(id) + std::string(100, 'p')),
                     Value::text(std::string(notes, 'n'))});
  };
  const auto flush = [&] {
    db->flush(jet::Durability::Deferred);
    ++flushed;
    if (states) states->push_back(fileBytes(file));
  };
  std::vector<jet::RowId> ids;
  for (int id = 40; id < 70; ++id) ids.push_back(insert(id, id % 5 == 0 ? 5000 : 30));
  flush();
  t.update(ids[3], {Value::longInt(43), Value::text("changed"), Value()});
  flush();
  const std::string journal = jet::journalPathFor(file);
  jet::Database::open(file).reset();
  EXPECT_FALSE(fs::exists(journal));
  t.remove(ids[7]);
  for (int id = 70; id < 75; ++id) insert(id, 9000);
  EXPECT_TRUE(fs::exists(journal)) << "pages of the third epoch were written back unjournaled";
  flush();
}

// A crash at any disk operation of a run of deferred flushes leaves the
// file, once reopened, as the last flush that returned left it, or as the
// failing one would have (it fails after its commit point): never as an
// earlier flush left it, and never between. Once the database is closed no
// journal is left. The states read alike in mdb-export, mdb-reader and our
// engine.
TEST_P(WriteFailureTest, ACrashInARunOfDeferredFlushesLeavesTheLastFlushedState) {
  createBase(40);
  const std::string journal = jet::journalPathFor(file_);
  std::vector<std::vector<char>> states = {fileBytes(base_)};
  copyBase();
  int flushed = 0;
  deferredFlushes(file_, std::nullopt, flushed, &states);
  ASSERT_EQ(states.size(), 4u);
  EXPECT_FALSE(fs::exists(journal));
  for (size_t i = 1; i < states.size(); ++i) {
    const std::string copy = (dir_ / ("state" + std::to_string(i) + ".mdb")).string();
    std::ofstream(copy, std::ios::binary).write(states[i].data(), static_cast<std::streamsize>(states[i].size()));
    EXPECT_EQ(jet::checkDatabase(copy), std::vector<std::string>{}) << "state " << i;
    readback::expectReadersAgree(copy, "Parts");
  }

  bool completed = false;
  for (uint64_t n = 0; !completed && n < 4000; ++n) {
    SCOPED_TRACE("crash at disk operation " + std::to_string(n));
    copyBase();
    flushed = 0;
    try {
      deferredFlushes(file_, n, flushed);
      completed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3043) << e.what();
    }
    jet::PageFile::failDiskWritesFrom(std::nullopt);
    jet::Database::open(file_).reset();
    EXPECT_FALSE(fs::exists(journal));
    const std::vector<char> state = fileBytes(file_);
    const auto last = static_cast<size_t>(flushed);
    EXPECT_TRUE(state == states[last] || (last + 1 < states.size() && state == states[last + 1]))
        << "after " << flushed << " flushes returned, the file is not as the last of them or the next left it";
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
}

// One bulk statement into each of two tables: Copy, empty (its indexes
// are written bottom-up), and Parts, holding rows (the new keys merge into
// its trees); a row repeating a primary key is refused in each. Rows
// without a long value wait on their data page until it is full, the
// others go through the file at once; the two kinds alternate. Then one
// flush. Dirty pages are written back past 8, so the journal and write-backs
// run many times within the statement.
void bulkStatements(const std::string& file, std::optional<uint64_t> crashAt) {
  auto db = jet::Database::open(file);
  static_cast<jet::DatabaseImpl&>(*db).file().setDirtyPageLimit(8);
  jet::PageFile::failDiskWritesFrom(crashAt);
  for (const char* name : {"Copy", "Parts"}) {
    std::unique_ptr<jet::BulkInsert> bulk = db->table(name).insertMany();
    for (int id = 100; id > 20; id -= 3) {
      try {
        bulk->add({Value::longInt(id), Value::text("bulk " + std::to_string(id % 7) + std::string(120, 'b')),
                   id % 4 < 2 ? Value() : Value::text(std::string(id % 10 == 0 ? 5000 : 20, 'n'))});
      } catch (const jet::Error& e) {
        if (e.number() != jet::err::kDuplicateKey) throw;
      }
    }
    EXPECT_THROW(bulk->add({Value::longInt(100), Value::text("again"), Value()}), jet::Error);
    bulk->finish();
  }
  db->flush();
}

std::vector<readback::CsvRow> sortedExport(const std::string& file, const std::string& table) {
  std::vector<readback::CsvRow> rows = readback::engineExport(file, table);
  std::sort(rows.begin() + 1, rows.end());
  return rows;
}

// A crash at any disk operation of bulk statements leaves, once reopened,
// the file byte for byte as before them or after their flush; both states
// pass check and read alike in the independent readers.
TEST_P(WriteFailureTest, ACrashAtAnyDiskWriteOfABulkStatementLeavesTheStateBeforeOrAfterIt) {
  createBase(40);
  {
    auto db = jet::Database::open(base_);
    db->createTable("Copy", {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 200),
                             column("Notes", ColumnType::Memo)});
    db->createIndex("Copy", {"PrimaryKey", {{"Id", false}}, true, true});
    db->createIndex("Copy", {"ByName", {{"Name", true}}});
  }
  const std::vector<std::vector<char>> states = {fileBytes(base_), [&] {
                                                   copyBase();
                                                   bulkStatements(file_, std::nullopt);
                                                   return fileBytes(file_);
                                                 }()};
  for (const char* table : {"Copy", "Parts"}) {
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
    readback::expectReadersAgree(file_, table);
  }
  EXPECT_EQ(sortedExport(file_, "Copy").size(), 28u);
  EXPECT_EQ(sortedExport(file_, "Parts").size(), 62u);  // 0-39 were there, 22-37 of them refused

  expectEachCrashLeavesBeforeOrAfter(states, [&](std::optional<uint64_t> n) { bulkStatements(file_, n); });
}

// A page write failing anywhere in a bulk statement takes back every row
// it stored, those waiting on a page not yet written too: the table then
// holds what it held before, check passes and the readers agree.
TEST_P(WriteFailureTest, AFailedWriteInABulkStatementTakesBackItsRows) {
  createBase(5);
  const std::vector<readback::CsvRow> before = sortedExport(base_, "Parts");
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 4000; n += 23) {
    SCOPED_TRACE("failure at write " + std::to_string(n));
    copyBase();
    {
      auto db = jet::Database::open(file_);
      jet::WriteTransaction::failWriteNumber(n);
      try {
        std::unique_ptr<jet::BulkInsert> bulk = db->table("Parts").insertMany();
        for (int id = 10; id < 60; ++id)
          bulk->add({Value::longInt(id), Value::text("bulk " + std::to_string(id) + std::string(150, 'b')),
                     id % 5 < 3 ? Value() : Value::text(std::string(id % 10 == 0 ? 5000 : 20, 'n'))});
        bulk->finish();
        completed = true;
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), 3043) << e.what();
      }
      jet::WriteTransaction::failWriteNumber(std::nullopt);
    }
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
    if (!completed) {
      EXPECT_EQ(sortedExport(file_, "Parts"), before);
    }
    readback::expectReadersAgree(file_, "Parts");
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(sortedExport(file_, "Parts").size(), 56u);
}

// Rows 100 on of Parts, a fifth of them with long values (every tenth
// chained over several pages), so that emptying the table frees data,
// index and long-value pages.
void addRowsWithLongValues(const std::string& file, int count) {
  auto db = jet::Database::open(file);
  jet::Table& t = db->table("Parts");
  for (int id = 100; id < 100 + count; ++id)
    t.insert({Value::longInt(id), Value::text("row " + std::to_string(id) + std::string(120, 'r')),
              Value::text(std::string(id % 10 == 0 ? 6000 : id % 5 == 0 ? 400 : 10, 'v'))});
}

// Every page write of emptying a table failing in turn: the table is then
// as it was or empty, never between, and check and the readers agree.
TEST_P(WriteFailureTest, AFailedWriteWhileEmptyingATableLeavesItAsItWas) {
  createBase(10);
  addRowsWithLongValues(base_, 80);
  const std::vector<readback::CsvRow> before = sortedExport(base_, "Parts");
  ASSERT_EQ(before.size(), 91u);
  const std::vector<readback::CsvRow> empty = {before[0]};
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 2000; ++n) {
    SCOPED_TRACE("failure at write " + std::to_string(n));
    copyBase();
    {
      auto db = jet::Database::open(file_);
      jet::WriteTransaction::failWriteNumber(n);
      try {
        EXPECT_EQ(db->table("Parts").removeAll(), 90u);
        completed = true;
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), 3043) << e.what();
      }
      jet::WriteTransaction::failWriteNumber(std::nullopt);
    }
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
    EXPECT_EQ(sortedExport(file_, "Parts"), completed ? empty : before);
    // The independent readers on every eighth state, and the last: they
    // cost a process each.
    if (completed || n % 8 == 0) readback::expectReadersAgree(file_, "Parts");
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
}

// Emptying the table, then five rows into it, then a flush; dirty pages
// are written back past 8, so the pages given back are zeroed over many
// write-backs. Disk operations fail from the `crashAt`-th on.
void emptyAndRefill(const std::string& file, std::optional<uint64_t> crashAt) {
  auto db = jet::Database::open(file);
  static_cast<jet::DatabaseImpl&>(*db).file().setDirtyPageLimit(8);
  jet::PageFile::failDiskWritesFrom(crashAt);
  jet::Table& t = db->table("Parts");
  EXPECT_EQ(t.removeAll(), 90u);
  for (int id = 0; id < 5; ++id)
    t.insert({Value::longInt(id), Value::text("again " + std::to_string(id)), Value::text(std::string(500, 'a'))});
  db->flush();
}

// A crash at any disk operation while a table is emptied and refilled
// leaves, once reopened, the file byte for byte as before or after; both
// states pass check and read alike in the independent readers.
TEST_P(WriteFailureTest, ACrashAtAnyDiskWriteWhileEmptyingATableLeavesTheStateBeforeOrAfter) {
  createBase(10);
  addRowsWithLongValues(base_, 80);
  const std::vector<std::vector<char>> states = {fileBytes(base_), [&] {
                                                   copyBase();
                                                   emptyAndRefill(file_, std::nullopt);
                                                   return fileBytes(file_);
                                                 }()};
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  readback::expectReadersAgree(file_, "Parts");
  EXPECT_EQ(sortedExport(file_, "Parts").size(), 6u);

  expectEachCrashLeavesBeforeOrAfter(states, [&](std::optional<uint64_t> n) { emptyAndRefill(file_, n); });
}

INSTANTIATE_TEST_SUITE_P(Versions, WriteFailureTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
