// Emptying a table in one change (Table::removeAll, what DELETE without
// WHERE runs): the table is left empty in a file that check passes and the
// independent readers read, its pages go back to the file through the
// global usage map, and it takes rows again, on those pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "column_def.h"
#include "file_bytes.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/database_impl.h"
#include "jet/format.h"
#include "jet/row_slot.h"
#include "jet/table_impl.h"
#include "jet/usage_map.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jet::Value;
using testing_support::columnDef;

class RemoveAllTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  testsupport::TempFolder dir_;
  std::string file_ = dir_.file("t.mdb");
};

// Names long enough to give ByName several levels of index pages; notes
// inline, on one long-value page, and chained over several.
void insertParts(jet::Table& t, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t notes = i % 50 == 0 ? 7000 : i % 7 == 0 ? 300 : 20;
    t.insert({Value(), Value::text("part " + std::to_string(i % 97) + std::string(150, 'x')),
              Value::text(std::string(notes, static_cast<char>('a' + i % 26)))});
  }
}

// Pages the file's global usage map marks free (it marks free pages).
std::set<uint32_t> freeInGlobalMap(jet::PageFile& file) {
  std::span<const uint8_t> page = file.read(1);
  const std::vector<uint8_t> image(page.begin(), page.end());
  const jet::RowSlot slot = jet::readRowSlot(file.layout(), image, 0);
  const jet::UsageMap map = jet::UsageMap::decode(slot.bytes, file);
  const std::vector<uint32_t>& pages = map.pages();
  return {pages.begin(), pages.end()};
}

TEST_P(RemoveAllTest, EmptiesTheTableGivesItsPagesBackAndTakesRowsAgain) {
  constexpr int kRows = 600;
  {
    auto db = jet::Database::create(file_, GetParam());
    auto id = columnDef("Id", ColumnType::Long);
    id.autoNumber = true;
    jet::Table& t = db->createTable("Parts", {id, columnDef("Name", ColumnType::Text, 200),
                                              columnDef("Notes", ColumnType::Memo)});
    db->createIndex("Parts", {"PrimaryKey", {{"Id", false}}, true, true});
    db->createIndex("Parts", {"ByName", {{"Name", true}}});
    insertParts(t, kRows);
  }
  const uintmax_t filled = fs::file_size(file_);
  const std::string emptied = dir_.file("emptied.mdb");
  {
    auto db = jet::Database::open(file_);
    jet::PageFile& file = static_cast<jet::DatabaseImpl&>(*db).file();
    jet::Table& t = db->table("Parts");
    std::set<uint32_t> dataPages;
    for (auto cursor = t.scan(); cursor->next();) dataPages.insert(cursor->rowId().page);
    ASSERT_GT(dataPages.size(), 10u);

    EXPECT_EQ(t.removeAll(), static_cast<uint32_t>(kRows));
    EXPECT_EQ(t.rowCount(), 0u);
    EXPECT_FALSE(t.scan()->next());
    EXPECT_FALSE(t.indexRange(1, std::nullopt, std::nullopt)->next());
    const std::set<uint32_t> free = freeInGlobalMap(file);
    for (uint32_t page : dataPages) EXPECT_TRUE(free.count(page)) << "data page " << page << " is not free";
    db->flush();
    fs::copy_file(file_, emptied);

    // The autonumber goes on from where it was; the rows take the pages
    // given back rather than growing the file.
    insertParts(t, kRows);
    auto cursor = t.indexRange(0, std::nullopt, std::nullopt);
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->row()[0], Value::longInt(kRows + 1));
  }
  EXPECT_LE(fs::file_size(file_), filled);

  EXPECT_EQ(jet::checkDatabase(emptied), std::vector<std::string>{});
  readback::expectTableReads(emptied, "Parts", {{"Id", "Name", "Notes"}});
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  readback::expectReadersAgree(file_, "Parts");
  EXPECT_EQ(readback::engineExport(file_, "Parts").size(), static_cast<size_t>(kRows + 1));
}

// A table the definition counts more rows of than its pages hold is
// damaged: emptying it is refused, as a scan of it would be, and changes
// nothing.
TEST_P(RemoveAllTest, RefusesATableWhoseRowCountDisagreesWithItsPages) {
  {
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable("Parts", {columnDef("Id", ColumnType::Long), columnDef("Name", ColumnType::Text, 200),
                                              columnDef("Notes", ColumnType::Memo)});
    insertParts(t, 30);
    auto& table = static_cast<jet::TableImpl&>(t);
    table.mutableDefinition().rowCount = 31;
    try {
      t.removeAll();
      ADD_FAILURE() << "a damaged table was emptied";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt) << e.what();
      EXPECT_NE(e.description().find("31"), std::string::npos) << e.what();
    }
    table.mutableDefinition().rowCount = 30;
    EXPECT_EQ(t.rowCount(), 30u);
  }
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  EXPECT_EQ(readback::engineExport(file_, "Parts").size(), 31u);
}

// A table of thousands of pages, whose pages are read in parts at once,
// empties as a small one does. With two of its data pages damaged far
// apart (each claiming more rows than a page holds, a different number),
// the damage reported is that of the lower page, which a single pass over
// the table's pages in order meets first, and the table is left as it was.
TEST_P(RemoveAllTest, ATableOfThousandsOfPagesEmptiesOrReportsItsFirstDamage) {
  constexpr int kRows = 36000;
  {
    auto db = jet::Database::create(file_, GetParam());
    db->createTable("Parts", {columnDef("Id", ColumnType::Long), columnDef("Name", ColumnType::Text, 255)});
    db->createIndex("Parts", {"PrimaryKey", {{"Id", false}}, true, true});
    std::unique_ptr<jet::BulkInsert> bulk = db->table("Parts").insertMany();
    for (int i = 0; i < kRows; ++i)
      bulk->add({Value::longInt(i), Value::text(std::string(240, static_cast<char>('a' + i % 26)))});
    bulk->finish();
  }
  std::vector<uint32_t> dataPages;
  {
    auto db = jet::Database::open(file_, true);
    std::set<uint32_t> pages;
    for (auto cursor = db->table("Parts").scan(); cursor->next();) pages.insert(cursor->rowId().page);
    dataPages.assign(pages.begin(), pages.end());
  }
  ASSERT_GE(dataPages.size(), 2048u) << "too few pages to be read in parts";

  const std::string damaged = dir_.file("damaged.mdb");
  const jet::Layout& layout = jet::layoutFor(GetParam());
  std::vector<uint8_t> bytes = testing_support::readBytes(file_);
  const auto claim = [&](uint32_t page, uint16_t rows) {
    jet::writeU16(bytes, size_t{page} * layout.pageSize + layout.dataRowCount, rows);
  };
  claim(dataPages[dataPages.size() * 7 / 8], 60001);
  claim(dataPages[dataPages.size() / 8], 60002);
  testing_support::writeBytes(damaged, bytes);
  {
    auto db = jet::Database::open(damaged);
    try {
      db->table("Parts").removeAll();
      ADD_FAILURE() << "a damaged table was emptied";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt) << e.what();
      EXPECT_NE(e.description().find("60002"), std::string::npos) << e.what();
    }
    EXPECT_EQ(db->table("Parts").rowCount(), static_cast<uint32_t>(kRows));
  }

  {
    auto db = jet::Database::open(file_);
    EXPECT_EQ(db->table("Parts").removeAll(), static_cast<uint32_t>(kRows));
  }
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  readback::expectTableReads(file_, "Parts", {{"Id", "Name"}});
}

INSTANTIATE_TEST_SUITE_P(Versions, RemoveAllTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
