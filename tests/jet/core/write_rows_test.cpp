// Rows written into new tables of either version read back the same in
// mdb-export, mdb-reader and our engine: every column type, long values of
// every storage kind, updates that grow rows past their page, deletes.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/format.h"
#include "file_bytes.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using jet::ColumnDef;
using jet::ColumnType;
using jet::Value;

// Each test runs once for Jet3 and once for Jet4, gets its own temporary folder and builds its
// file there with Database::create; jet4() lets a test add the Jet4-only Numeric column or choose
// text that the other format refuses.
class WriteRowsTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    // Only the path is set here; no file exists until the test body creates one.
    file_ = (dir_ / "t.mdb").string();
  }
  bool jet4() const { return GetParam() == jet::Format::Jet4; }

  // temp_ must stay declared above dir_: members are initialized in declaration order, so dir_
  // would otherwise call path() on a folder not yet constructed.
  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string file_;
};

// size stays 0 for types without a length; Text and Binary columns pass theirs, such as 20 for
// Name.
ColumnDef column(const std::string& name, ColumnType type, uint16_t size = 0) {
  ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

TEST_P(WriteRowsTest, EveryColumnTypeReadsBack) {
  std::vector<ColumnDef> columns = {
      column("Id", ColumnType::Long),         column("Flag", ColumnType::Boolean),
      column("B", ColumnType::Byte),          column("I", ColumnType::Integer),
      column("Money", ColumnType::Currency),  column("S", ColumnType::Single),
      column("D", ColumnType::Double),        column("When", ColumnType::DateTime),
      column("Raw", ColumnType::Binary, 8),   column("Name", ColumnType::Text, 20),
      column("Blob", ColumnType::OLE),        column("Notes", ColumnType::Memo)};
  // Id is an autonumber, so rows pass an empty Value() for it and the expected rows read 1 and 2
  // in insert order.
  columns[0].autoNumber = true;
  if (jet4()) {
    ColumnDef n = column("Dec", ColumnType::Numeric);
    n.precision = 10;
    n.scale = 2;
    columns.push_back(n);
  }
  {
    // The database lives inside this block, so it is out of scope before any reader opens the
    // file.
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable("AllTypes", columns);
    auto row = [&](Value flag, Value b, Value i, Value money, Value s, Value d, Value when, Value raw,
                   Value name, Value blob, Value notes, Value dec) {
      // The row lambda takes Dec on both formats but appends it only on Jet4, keeping the row as
      // wide as the columns.
      jet::Row r{Value(), flag, b, i, money, s, d, when, raw, name, blob, notes};
      if (jet4()) r.push_back(dec);
      t.insert(r);
    };
    jet::Decimal dec;
    dec.magnitude = 123456;
    dec.scale = 2;
    dec.negative = true;
    // Currency {35000} reads back as 3.5000, four decimal places, and the Decimal with magnitude
    // 123456, scale 2 and negative set reads back as -1234.56.
    row(Value::boolean(true), Value::byte(255), Value::integer(-32768), Value::currency({35000}),
        Value::single(1.5f), Value::dbl(-2.25), Value::dateTime({45296.5}), Value::binary({'a', 'b', 'c'}),
        Value::text("Zoë \"quoted\""), Value::binary(jet::Bytes(3000, 'z')), Value::text("short memo"),
        Value::decimal(dec));
    // This row gives some columns values of another type: longInt 7 for Integer, dbl 0.5 for
    // Currency, longInt 3 for Double, longInt 42 for Numeric; they read back as 7, 0.5000, 3 and
    // 42, while empty values and the empty text read back as empty fields.
    row(Value::boolean(false), Value(), Value::longInt(7), Value::dbl(0.5), Value(), Value::longInt(3), Value(),
        Value(), Value::text(""), Value(), Value::text(std::string(9000, 'm')), Value::longInt(42));
  }
  std::vector<readback::CsvRow> expected = {
      {"Id", "Flag", "B", "I", "Money", "S", "D", "When", "Raw", "Name", "Blob", "Notes"},
      {"1", "1", "255", "-32768", "3.5000", "1.5", "-2.25", "2024-01-05 12:00:00", "abc", "Zoë \"quoted\"",
       std::string(3000, 'z'), "short memo"},
      {"2", "0", "", "7", "0.5000", "", "3", "", "", "", "", std::string(9000, 'm')}};
  if (jet4()) {
    expected[0].push_back("Dec");
    expected[1].push_back("-1234.56");
    expected[2].push_back("42");
  }
  readback::expectTableReads(file_, "AllTypes", expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, WriteRowsTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace

namespace {

// A table with a unique primary key, a text index and a two-column
// descending index, through inserts, growing updates and deletes.
TEST_P(WriteRowsTest, IndexedTableThroughInsertUpdateDelete) {
  std::vector<readback::CsvRow> expected = {{"Id", "Name", "Qty", "Notes"}};
  {
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable("Stock", {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 40),
                                              column("Qty", ColumnType::Double), column("Notes", ColumnType::Text, 255)});
    db->createIndex("Stock", {"PrimaryKey", {{"Id", false}}, true, true});
    db->createIndex("Stock", {"ByName", {{"Name", false}}});
    db->createIndex("Stock", {"ByQtyName", {{"Qty", true}, {"Name", false}}});
    std::vector<jet::RowId> ids;
    // Name cycles through 37 values and Qty through 11, so ByName and ByQtyName hold many equal
    // keys across the 400 rows.
    for (int i = 0; i < 400; ++i)
      ids.push_back(t.insert({Value::longInt(i), Value::text("name " + std::to_string(i % 37)),
                              Value::dbl(i % 11), Value::text("n")}));
    try {
      // Id 5 is already stored, so the unique primary key refuses this row with 3022 and it is not
      // counted.
      t.insert({Value::longInt(5), Value::text("dup"), Value(), Value()});
      ADD_FAILURE() << "duplicate key accepted";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3022);
    }
    // Grow every third row so that full pages push rows elsewhere.
    for (int i = 0; i < 400; i += 3)
      t.update(ids[i], {Value::longInt(i), Value::text("grown " + std::to_string(i)), Value::dbl(-i),
                        Value::text(std::string(200, 'g'))});
    // This removes i = 1, 5, 9, … 397, which is 100 rows, leaving 300.
    for (int i = 1; i < 400; i += 4) t.remove(ids[i]);
    EXPECT_EQ(t.rowCount(), 300u);
    for (int i = 0; i < 400; ++i) {
      // A row both grown and removed, such as i = 9, is skipped here first; i = 3 expects "grown
      // 3" with Qty -3, while i = 4 expects "name 4" with Qty 4.
      if (i % 4 == 1) continue;
      bool grown = i % 3 == 0;
      expected.push_back({std::to_string(i), grown ? "grown " + std::to_string(i) : "name " + std::to_string(i % 37),
                          std::to_string(grown ? -i : i % 11), grown ? std::string(200, 'g') : "n"});
    }
  }
  readback::expectTableReads(file_, "Stock", expected, true);
}

TEST_P(WriteRowsTest, TextTheFileCannotHoldIsRefused) {
  auto db = jet::Database::create(file_, GetParam());
  jet::Table& t = db->createTable("T", {column("Name", ColumnType::Text, 10)});
  try {
    // Each format is given text it cannot store, so the same test expects 3421 on both.
    t.insert({Value::text(jet4() ? "\xF0\x9F\x98\x80" : "\xE2\x82\xAC \xC5\x81")});  // U+1F600 / "€ Ł"
    ADD_FAILURE() << "text the file cannot hold was written";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3421);
  }
  try {
    // "eleven char" has 11 characters, one more than the column's 10.
    t.insert({Value::text("eleven char")});
    ADD_FAILURE() << "text longer than the column was written";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3163);
  }
  // Neither refused insert leaves a row behind.
  EXPECT_EQ(t.rowCount(), 0u);
}

// A data page may list no rows at all (another writer let go of its last
// row that way): a scan goes on to the next page, and the file is sound.
TEST_P(WriteRowsTest, APageThatHoldsNoRowsIsPassedOver) {
  std::vector<readback::CsvRow> expected = {{"Id", "Name"}};
  uint32_t emptied = 0;
  {
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable("Stock", {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 200)});
    // Sixty rows of 150 characters each cannot fit on one page, so they spread over several data
    // pages.
    for (int i = 0; i < 60; ++i) t.insert({Value::longInt(i), Value::text(std::string(150, 'a' + i % 26))});
    std::vector<std::pair<jet::RowId, int>> rows;
    for (auto cursor = t.scan(); cursor->next();)
      rows.emplace_back(cursor->rowId(), static_cast<int>(cursor->row()[0].toDouble()));
    // The middle row's page is chosen, and the asserts make sure it is neither the first nor the
    // last, so a scan must pass over it to reach later rows.
    emptied = rows[rows.size() / 2].first.page;
    ASSERT_NE(emptied, rows.front().first.page);
    ASSERT_NE(emptied, rows.back().first.page);
    for (const auto& [id, number] : rows) {
      if (id.page == emptied) {
        // Every row on that page is removed through the engine, which keeps the row count and the
        // file in step.
        t.remove(id);
      } else {
        expected.push_back({std::to_string(number), std::string(150, 'a' + number % 26)});
      }
    }
  }
  std::vector<uint8_t> bytes = testing_support::readBytes(file_);
  const jet::Layout& layout = jet::layoutFor(GetParam());
  // After the database is closed, the page's row-count field at emptied × pageSize + dataRowCount
  // is set to 0 in the raw bytes, so the page lists no rows at all.
  jet::writeU16(bytes, size_t{emptied} * layout.pageSize + layout.dataRowCount, 0);
  testing_support::writeBytes(file_, bytes);

  // All readers must pass over the empty page and still read every other row, and checkDatabase
  // must report no problem.
  readback::expectTableReads(file_, "Stock", expected);
  EXPECT_TRUE(jet::checkDatabase(file_).empty());
}

}  // namespace
