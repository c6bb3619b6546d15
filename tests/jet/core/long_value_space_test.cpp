// Memo and OLE values on long-value pages: updates and deletes free the old
// value's rows and pages, the space is taken again, and every page is in
// its column's usage map, in new files of both versions and in copies of
// Access-written ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jet/check.h"
#include "jet/database.h"
#include "column_def.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jet::Value;
using testing_support::columnDef;

// Pages owned by the word "LVAL" (data pages whose owner field, at 4, says so).
size_t longValuePageCount(const std::string& file, size_t pageSize) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> page(pageSize);
  size_t count = 0;
  while (in.read(page.data(), static_cast<std::streamsize>(pageSize)))
    if (page[0] == 1 && std::string(page.data() + 4, 4) == "LVAL") ++count;
  return count;
}

// Sizes that cover every storage kind: inline, one LVAL row, a chain over
// several pages, for either page size.
const size_t kSizes[] = {40, 700, 1900, 9000, 30000};

std::string memoText(size_t size, int round) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += static_cast<char>('a' + (i * 7 + round) % 26);
  return s;
}

jet::Bytes oleBytes(size_t size, int round) {
  jet::Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 13 + round);
  return b;
}

jet::Row rowFor(int id, size_t size, int round) {
  return {Value::longInt(id), Value::text(memoText(size, round)), Value::binary(oleBytes(size / 2 + 1, round))};
}

class LongValueSpaceTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    file_ = (dir_ / "lv.mdb").string();
    auto db = jet::Database::create(file_, GetParam());
    db->createTable("Notes", {columnDef("Id", ColumnType::Long), columnDef("Body", ColumnType::Memo),
                              columnDef("Blob", ColumnType::OLE)});
    db->createIndex("Notes", {"PrimaryKey", {{"Id", false}}, true, true});
  }

  size_t pageSize() const { return GetParam() == jet::Format::Jet3 ? 2048 : 4096; }

  void expectConsistent() {
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
    readback::expectReadersAgree(file_, "Notes");
  }

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string file_;
};

// Pages freed in one session are taken again in the same session; the
// rounds here each flush, so the file on disk shows any growth.
TEST_P(LongValueSpaceTest, RewritingTheSameValuesReusesTheirSpace) {
  auto db = jet::Database::open(file_);
  jet::Table& t = db->table("Notes");
  std::vector<jet::RowId> ids;
  for (size_t i = 0; i < std::size(kSizes); ++i) ids.push_back(t.insert(rowFor(static_cast<int>(i), kSizes[i], 0)));
  uintmax_t settled = 0;
  for (int round = 1; round <= 24; ++round) {
    for (size_t i = 0; i < ids.size(); ++i) t.update(ids[i], rowFor(static_cast<int>(i), kSizes[i], round));
    db->flush();
    if (round == 2) settled = fs::file_size(file_);
  }
  EXPECT_EQ(fs::file_size(file_), settled);
  for (size_t i = 0; i < ids.size(); ++i) {
    jet::Row row = t.read(ids[i]);
    EXPECT_EQ(row[1].asText(), memoText(kSizes[i], 24)) << kSizes[i];
    EXPECT_EQ(row[2].asBinary(), oleBytes(kSizes[i] / 2 + 1, 24)) << kSizes[i];
  }
  db.reset();
  expectConsistent();
}

// Within one session a value written after another was freed takes the
// freed pages: deleting and inserting the same rows keeps the file's size.
TEST_P(LongValueSpaceTest, DeletedValuesGiveTheirPagesBack) {
  // The catalog may hold a long value of its own (the table's properties).
  const size_t catalogPages = longValuePageCount(file_, pageSize());
  auto db = jet::Database::open(file_);
  jet::Table& t = db->table("Notes");
  std::vector<jet::RowId> ids;
  for (size_t i = 0; i < std::size(kSizes); ++i) ids.push_back(t.insert(rowFor(static_cast<int>(i), kSizes[i], 0)));
  db.reset();
  const uintmax_t full = fs::file_size(file_);
  ASSERT_GT(longValuePageCount(file_, pageSize()), catalogPages + 3);

  db = jet::Database::open(file_);
  jet::Table& again = db->table("Notes");
  for (jet::RowId id : ids) again.remove(id);
  for (size_t i = 0; i < std::size(kSizes); ++i) again.insert(rowFor(static_cast<int>(i) + 10, kSizes[i], 1));
  std::vector<jet::RowId> others;
  for (auto cursor = again.scan(); cursor->next();)
    if (cursor->row()[0].asLong() != 10) others.push_back(cursor->rowId());
  for (jet::RowId id : others) again.remove(id);
  db.reset();
  EXPECT_EQ(fs::file_size(file_), full);
  // One row with inline values is left: the table needs no long-value page.
  EXPECT_EQ(longValuePageCount(file_, pageSize()), catalogPages);
  expectConsistent();
  db = jet::Database::open(file_, true);
  auto cursor = db->table("Notes").scan();
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->row()[1].asText(), memoText(kSizes[0], 1));
  EXPECT_FALSE(cursor->next());
}

INSTANTIATE_TEST_SUITE_P(Versions, LongValueSpaceTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
