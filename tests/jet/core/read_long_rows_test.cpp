// Rows longer than 256 bytes: Jet3 finds variable columns through a jump
// table (one entry per 256-byte boundary, sometimes a dummy last entry), a
// layout no Access-written fixture exercises beyond one entry. Rows our
// writer lays out must read the same through mdb-export, mdb-reader and our
// engine, in both versions.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/database.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jet::Value;

class LongRowsTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    file_ = (dir_ / "long.mdb").string();
  }

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string file_;
};

jet::ColumnDef column(std::string name, ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = std::move(name);
  c.type = type;
  c.size = size;
  return c;
}

TEST_P(LongRowsTest, VariableColumnsPastEveryBoundaryReadBack) {
  std::vector<jet::ColumnDef> columns = {column("Id", ColumnType::Long)};
  for (int i = 0; i < 6; ++i) columns.push_back(column(std::string("T").append(std::to_string(i)), ColumnType::Text, 255));
  // Lengths chosen so that column starts fall on both sides of 256, 512,
  // 768 and 1024, that nulls sit between long values, and that a row ends
  // just past a boundary its offsets do not reach (the dummy jump entry).
  const std::vector<std::vector<int>> lengths = {
      {255, 255, 255, 255, 255, 255}, {250, 0, 7, -1, 255, 1},   {-1, -1, -1, -1, -1, 240},
      {128, 128, 128, 128, 128, 128}, {254, 1, 254, 1, 254, 1}, {200, 60, -1, 200, 60, 200},
      {1, 1, 1, 1, 1, 245},           {255, -1, 255, -1, 255, -1}};
  std::vector<readback::CsvRow> expected = {{"Id", "T0", "T1", "T2", "T3", "T4", "T5"}};
  {
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& table = db->createTable("Wide", columns);
    int id = 0;
    for (const auto& row : lengths) {
      jet::Row values = {Value::longInt(++id)};
      readback::CsvRow text = {std::to_string(id)};
      for (size_t c = 0; c < row.size(); ++c) {
        if (row[c] < 0) {
          values.push_back(Value::null());
          text.push_back("");
          continue;
        }
        std::string s;
        for (int k = 0; k < row[c]; ++k) s += static_cast<char>('a' + (k + c + id) % 26);
        values.push_back(Value::text(s));
        text.push_back(s);
      }
      table.insert(values);
      expected.push_back(text);
    }
  }
  readback::expectTableReads(file_, "Wide", expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, LongRowsTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
