// Changes to copies of Access-written files, and their compaction: the
// independent readers read what our engine reads, and check finds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "jet/check.h"
#include "jet/database.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(BRAMLO_FIXTURES_DIR) / "jet";

std::vector<std::string> fixtureFiles() {
  std::vector<std::string> files;
  if (!fs::exists(kFixtures)) return files;
  for (const auto& entry : fs::directory_iterator(kFixtures))
    if (entry.path().extension() == ".mdb") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

class FixtureCopyTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    copy_ = (dir_ / GetParam()).string();
    fs::copy_file(kFixtures / GetParam(), copy_);
    fs::permissions(copy_, fs::perms::owner_read | fs::perms::owner_write);
  }
  void expectConsistent(const std::string& file) {
    EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{}) << file;
    auto db = jet::Database::open(file, true);
    for (const std::string& table : db->tableNames()) readback::expectReadersAgree(file, table);
  }

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string copy_;
};

// In every user table with rows: the first row is deleted and inserted
// again, and the last row grows (text columns gain characters, memo columns
// a long value), so rows move, indexes change and long values are written.
TEST_P(FixtureCopyTest, ChangedTablesStayConsistent) {
  {
    auto db = jet::Database::open(copy_);
    for (const std::string& name : db->tableNames()) {
      jet::Table& table = db->table(name);
      std::vector<std::pair<jet::RowId, jet::Row>> rows;
      for (auto cursor = table.scan(); cursor->next();) rows.emplace_back(cursor->rowId(), cursor->row());
      if (rows.empty()) continue;
      const uint32_t count = table.rowCount();
      table.remove(rows.front().first);
      table.insert(rows.front().second);
      jet::Row grown = rows.back().second;
      for (size_t c = 0; c < grown.size(); ++c) {
        const jet::ColumnDef& column = table.columns()[c];
        if (column.type == jet::ColumnType::Memo) grown[c] = jet::Value::text(std::string(5000, 'M'));
        if (column.type == jet::ColumnType::Text && grown[c].isText() &&
            grown[c].asText().size() + 3 <= column.size)
          grown[c] = jet::Value::text(grown[c].asText() + "xyz");
      }
      // A single row was just inserted again under a new id.
      jet::RowId last = rows.back().first;
      if (rows.size() == 1) {
        auto cursor = table.scan();
        ASSERT_TRUE(cursor->next());
        last = cursor->rowId();
      }
      table.update(last, grown);
      EXPECT_EQ(table.rowCount(), count) << name;
    }
  }
  expectConsistent(copy_);
}

TEST_P(FixtureCopyTest, CompactedCopyReadsTheSame) {
  const std::string compacted = copy_ + ".compacted";
  jet::Database::compact(copy_, compacted);
  EXPECT_EQ(jet::checkDatabase(compacted), std::vector<std::string>{});
  auto before = jet::Database::open(copy_, true);
  auto after = jet::Database::open(compacted, true);
  EXPECT_EQ(after->format(), before->format());
  EXPECT_EQ(after->tableNames(), before->tableNames());
  for (const std::string& table : before->tableNames()) {
    readback::expectTableReads(compacted, table, readback::engineExport(copy_, table), true);
    // Relationship indexes belong to relationships, which are not copied.
    auto ownIndexes = [](const jet::Table& t) {
      return std::count_if(t.indexes().begin(), t.indexes().end(), [](const jet::IndexDef& i) { return !i.foreign; });
    };
    EXPECT_EQ(ownIndexes(after->table(table)), ownIndexes(before->table(table))) << table;
  }
  try {
    jet::Database::compact(copy_, compacted);
    ADD_FAILURE() << "compaction over an existing file succeeded";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3204);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureCopyTest, ::testing::ValuesIn(fixtureFiles()), [](const auto& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FixtureCopyTest);

}  // namespace

namespace {

// Access-written files mark the pages past their end free in the global
// usage map (page 1, row 0); pages we append must lose that mark.
TEST(GlobalUsageMap, AppendedPagesAreNoLongerFree) {
  const testsupport::TempFolder dir;
  const std::string copy = dir.file("global.mdb");
  fs::copy_file(kFixtures / "V1997-delTestV1997.mdb", copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  const uintmax_t pagesBefore = fs::file_size(copy) / 2048;
  {
    auto db = jet::Database::open(copy);
    jet::ColumnDef c;
    c.name = "X";
    c.type = jet::ColumnType::Long;
    jet::Table& t = db->createTable("Appended", {c});
    for (int i = 0; i < 600; ++i) t.insert({jet::Value::longInt(i)});
  }
  const uintmax_t pagesAfter = fs::file_size(copy) / 2048;
  ASSERT_GT(pagesAfter, pagesBefore);
  std::ifstream in(copy, std::ios::binary);
  std::vector<char> page(2048);
  in.seekg(2048);
  in.read(page.data(), 2048);
  // Jet3 data page: the first row's offset at 10; an inline map row holds
  // its type, its first page (4 bytes), then the bitmap.
  const size_t row = static_cast<uint8_t>(page[10]) | (static_cast<uint8_t>(page[11]) & 0x1F) << 8;
  ASSERT_EQ(page[row], 0);
  for (uintmax_t p = 0; p < pagesAfter; ++p)
    EXPECT_FALSE(static_cast<uint8_t>(page[row + 5 + p / 8]) & (1u << (p % 8))) << "page " << p << " marked free";
  EXPECT_EQ(jet::checkDatabase(copy), std::vector<std::string>{});
  readback::expectReadersAgree(copy, "Appended");
}

}  // namespace
