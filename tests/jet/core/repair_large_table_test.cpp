// A repair of a table large enough to spread over threads: its pages are
// salvaged by workers ahead of the rows' appending and its indexes walked
// while that goes on, and what it writes and reports is what one thread
// meeting the pages in order would: a sound file comes out as its
// compaction, the first damage met in page order is the one named, and an
// index whose entries disagree deep in its tree is built anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/format.h"
#include "jet/index/index_page.h"
#include "column_def.h"
#include "file_bytes.h"
#include "readback.h"
#include "same_pages.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::columnDef;

class RepairLargeTable : public ::testing::TestWithParam<jet::Format> {
 protected:
  static constexpr int kRows = 8000;

  void SetUp() override {
    auto db = jet::Database::create(file_, GetParam());
    db->createTable("Lines", {columnDef("ID", jet::ColumnType::Long), columnDef("Code", jet::ColumnType::Text, 12),
                              columnDef("Note", jet::ColumnType::Text, 200)});
    db->createIndex("Lines", {"PrimaryKey", {{"ID", false}}, true, true});
    db->createIndex("Lines", {"Code", {{"Code", false}}});
    auto rows = db->table("Lines").insertMany();
    // Notes of different lengths, so that pages hold different numbers of
    // rows.
    for (int i = 0; i < kRows; ++i)
      rows->add({jet::Value::longInt(i), jet::Value::text(std::to_string(1000 + i % 700)),
                 jet::Value::text(std::string(60 + i % 140, static_cast<char>('a' + i % 26)))});
    rows->finish();
    db->flush();
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    pageSize_ = impl.file().pageSize();
    for (auto cursor = impl.table("Lines").scan(); cursor->next();)
      if (dataPages_.empty() || dataPages_.back() != cursor->rowId().page) dataPages_.push_back(cursor->rowId().page);
  }

  // The leaves of index `index` of Lines, in key order: the tree read a
  // level at a time.
  std::vector<uint32_t> leaves(size_t index) {
    auto db = jet::Database::open(file_, true);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    jet::DirectPageStore store(impl.file());
    std::vector<uint32_t> level = {static_cast<jet::TableImpl&>(impl.table("Lines")).realIndexOf(index).firstPage};
    for (;;) {
      std::vector<uint32_t> below;
      for (uint32_t number : level) {
        const jet::IndexPage page = jet::decodeIndexPage(GetParam(), store.read(number));
        if (page.leaf) return level;
        for (const jet::IndexEntry& entry : page.entries) below.push_back(entry.child);
      }
      level = std::move(below);
    }
  }

  // Gives two entries of a Code leaf, of different keys, each other's row.
  void swapRowsOnCodeLeaf(uint32_t number) {
    auto db = jet::Database::open(file_);
    jet::DirectPageStore store(static_cast<jet::DatabaseImpl&>(*db).file());
    jet::IndexPage leaf = jet::decodeIndexPage(GetParam(), store.read(number));
    const auto other = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                                    [&](const auto& e) { return e.key != leaf.entries[0].key; });
    ASSERT_NE(other, leaf.entries.end());
    std::swap(leaf.entries[0].row, other->row);
    store.write(number, *jet::encodeIndexPage(GetParam(), leaf));
    db->flush();
  }

  void zeroPage(uint32_t page) {
    std::vector<uint8_t> bytes = testing_support::readBytes(file_);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(size_t{page} * pageSize_), pageSize_, 0);
    testing_support::writeBytes(file_, bytes);
  }

  // Points row 1 of the data page before the page header, where no row
  // can lie.
  void breakSecondRow(uint32_t page) {
    const jet::Layout& layout = jet::layoutFor(GetParam());
    std::vector<uint8_t> bytes = testing_support::readBytes(file_);
    const size_t at = size_t{page} * pageSize_ + layout.dataRowTable + 2;
    jet::writeU16(bytes, at, 1);
    testing_support::writeBytes(file_, bytes);
  }

  void expectSound(const std::string& file, uint32_t rows) {
    EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
    readback::expectReadersAgree(file, "Lines");
    auto db = jet::Database::open(file, true);
    EXPECT_EQ(db->table("Lines").rowCount(), rows);
    for (size_t index : {0, 1}) {
      uint32_t entries = 0;
      for (auto cursor = db->table("Lines").indexRange(index, std::nullopt, std::nullopt); cursor->next();) ++entries;
      EXPECT_EQ(entries, rows) << "index " << index;
    }
  }

  testsupport::TempFolder temp_;
  std::string file_ = temp_.file("large.mdb");
  uint32_t pageSize_ = 0;
  std::vector<uint32_t> dataPages_;  // of Lines, in the order its rows are stored
};

// A sound file comes out as its compaction does, indexes carried over.
TEST_P(RepairLargeTable, ASoundFileComesOutAsItsCompaction) {
  // More pages than the repair salvages on one thread.
  ASSERT_GE(dataPages_.size(), 300u);
  const std::string repaired = temp_.file("repaired.mdb");
  const std::string compacted = temp_.file("compacted.mdb");
  const jet::RepairReport report = jet::Database::repair(file_, repaired);
  EXPECT_FALSE(report.lostAnything());
  ASSERT_EQ(report.tables.size(), 1u);
  EXPECT_EQ(report.tables[0].rebuiltIndexes, std::vector<std::string>{});
  jet::Database::compact(file_, compacted);
  testing_support::expectSameButForDates(repaired, compacted);
  expectSound(repaired, kRows);
}

// Damage to the rows and deep in an index: the report names the first
// damage in page order, the rows lost and the index rebuilt, and the file
// written is sound and what compacting it writes.
TEST_P(RepairLargeTable, DamageIsMetInPageOrder) {
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string damageNamed;  // in the report of Lines; empty when none
    bool lossy;
    std::vector<std::string> rebuilt;
  } cases[] = {
      {"a zeroed page early and a broken row late",
       [this] {
         zeroPage(dataPages_[dataPages_.size() / 5]);
         breakSecondRow(dataPages_[dataPages_.size() * 4 / 5]);
       },
       "page " + std::to_string(dataPages_[dataPages_.size() / 5]) + ", which is not one of its data pages", true,
       {}},
      {"a broken row early and a zeroed page late",
       [this] {
         breakSecondRow(dataPages_[dataPages_.size() / 5]);
         zeroPage(dataPages_[dataPages_.size() * 4 / 5]);
       },
       "row 1 of page " + std::to_string(dataPages_[dataPages_.size() / 5]) + ": ", true, {}},
      // The walk breaks off after many entries were carried over: the
      // abandoned tree's pages go to the new one.
      {"rows swapped on a late leaf of Code",
       [this] {
         const std::vector<uint32_t> code = leaves(1);
         swapRowsOnCodeLeaf(code[code.size() * 3 / 4]);
       },
       "", false, {"Code"}},
      {"a late leaf of the primary key zeroed",
       [this] {
         const std::vector<uint32_t> key = leaves(0);
         zeroPage(key[key.size() * 3 / 4]);
       },
       "", false, {"PrimaryKey"}},
  };
  const std::vector<uint8_t> original = testing_support::readBytes(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeBytes(file_, original);
    c.damage();
    const std::string repaired = temp_.file("repaired.mdb");
    const std::string compacted = temp_.file("compacted.mdb");
    const jet::RepairReport report = jet::Database::repair(file_, repaired);
    ASSERT_EQ(report.tables.size(), 1u);
    const jet::TableRepair& lines = report.tables[0];
    EXPECT_EQ(report.lostAnything(), c.lossy);
    if (c.damageNamed.empty()) EXPECT_EQ(lines.damage, "");
    else EXPECT_NE(lines.damage.find(c.damageNamed), std::string::npos) << lines.damage;
    EXPECT_EQ(lines.rebuiltIndexes, c.rebuilt);
    if (c.lossy) EXPECT_LT(lines.recovered, static_cast<uint32_t>(kRows));
    else EXPECT_EQ(lines.recovered, static_cast<uint32_t>(kRows));
    expectSound(repaired, lines.recovered);
    jet::Database::compact(repaired, compacted);
    testing_support::expectSameButForDates(repaired, compacted);
    fs::remove(repaired);
    fs::remove(compacted);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RepairLargeTable, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
