// Dropping a table gives back its pages (data, index, long-value, TDEF and
// map pages) and removes its catalog and permission rows, in a new file of
// either version and in copies of Access-written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

// Rows of `table` whose column `name` holds `id`.
size_t rowsNaming(jet::Database& db, const std::string& table, const std::string& name, int32_t id) {
  jet::Table& t = db.table(table);
  const int c = t.columnIndex(name);
  size_t n = 0;
  for (auto cursor = t.scan(); cursor->next();)
    if (!cursor->row()[c].isNull() && cursor->row()[c].toDouble() == id) ++n;
  return n;
}

// The catalog Id (first TDEF page) of a table.
int32_t tableId(jet::Database& db, const std::string& name) {
  jet::Table& objects = db.table("MSysObjects");
  const int id = objects.columnIndex("Id"), nameColumn = objects.columnIndex("Name");
  for (auto cursor = objects.scan(); cursor->next();)
    if (cursor->row()[nameColumn].isText() && cursor->row()[nameColumn].asText() == name)
      return cursor->row()[id].asLong();
  ADD_FAILURE() << "no catalog row for " << name;
  return 0;
}

// A table with an index and memo values of every storage kind.
void fillNotes(jet::Database& db) {
  jet::Table& t = db.createTable("Notes", {columnDef("Id", ColumnType::Long), columnDef("Body", ColumnType::Memo)});
  db.createIndex("Notes", {"PrimaryKey", {{"Id", false}}, true, true});
  for (int i = 0; i < 300; ++i) t.insert({Value::longInt(i), Value::text(std::string(i % 7 == 0 ? 5000 : 90, 'a' + i % 26))});
}

class DropTableTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    file_ = (dir_ / "drop.mdb").string();
    const std::string& source = GetParam();
    if (source == "Jet3" || source == "Jet4") {
      jet::Database::create(file_, source == "Jet3" ? jet::Format::Jet3 : jet::Format::Jet4);
    } else {
      fs::copy_file(fs::path(BRAMLO_FIXTURES_DIR) / "jet" / source, file_);
      fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string file_;
};

// The dropped table's pages take the same table written again, within the
// session. The pages come back in another order, so long values pack a
// little differently: the file may grow, by far less than the table.
TEST_P(DropTableTest, DroppedPagesAreTakenAgain) {
  const uintmax_t empty = fs::file_size(file_);
  auto db = jet::Database::open(file_);
  fillNotes(*db);
  db->flush();
  const uintmax_t full = fs::file_size(file_);
  const std::vector<std::string> others = readback::mdbToolsTables(file_);
  const int32_t tdef = tableId(*db, "Notes");
  ASSERT_GT(rowsNaming(*db, "MSysACEs", "ObjectId", tdef), 0u);
  db->dropTable("Notes");
  EXPECT_FALSE(db->hasTable("Notes"));
  EXPECT_EQ(rowsNaming(*db, "MSysObjects", "Id", tdef), 0u);
  EXPECT_EQ(rowsNaming(*db, "MSysACEs", "ObjectId", tdef), 0u);
  fillNotes(*db);
  db.reset();
  EXPECT_LT(fs::file_size(file_), full + (full - empty) / 4);
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  readback::expectReadersAgree(file_, "Notes");
  EXPECT_EQ(readback::mdbReaderTables(file_), others);

  db = jet::Database::open(file_);
  db->dropTable("Notes");
  db.reset();
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  std::vector<std::string> left = others;
  left.erase(std::remove(left.begin(), left.end(), "Notes"), left.end());
  EXPECT_EQ(readback::mdbToolsTables(file_), left);
  EXPECT_EQ(readback::mdbReaderTables(file_), left);
}

INSTANTIATE_TEST_SUITE_P(Files, DropTableTest,
                         ::testing::Values("Jet3", "Jet4", "V1997-test2V1997.mdb", "V2000-test2V2000.mdb"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
