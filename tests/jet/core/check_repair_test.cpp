// check finds an index that disagrees with the rows; compaction then builds
// that index from the rows instead of copying it, and repair rebuilds every
// index, after which check finds nothing and both readers read the rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/check.h"
#include "jet/database_impl.h"
#include "jet/index/btree.h"
#include "jet/index_maintenance.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

jet::ColumnDef column(const char* name, jet::ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

bool mentions(const std::vector<std::string>& problems, const std::string& text) {
  for (const std::string& p : problems)
    if (p.find(text) != std::string::npos) return true;
  return false;
}

class CheckRepair : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    file_ = (dir_ / "damaged.mdb").string();
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable("Items", {column("ID", jet::ColumnType::Long), column("Name", jet::ColumnType::Text, 40)});
    for (int i = 0; i < 600; ++i) t.insert({jet::Value::longInt(i), jet::Value::text("item " + std::to_string(i % 97))});
    db->createIndex("Items", {"PrimaryKey", {{"ID", false}}, true, true});
    db->createIndex("Items", {"Name", {{"Name", false}}});
  }

  // Takes the entry of one row out of the Name index and adds one for a row
  // that does not exist. The row's name sorts last, so the bad entry comes
  // after full leaves: compaction has written part of the tree when it
  // finds it, and must build the whole tree anew from the rows.
  void damageNameIndex() {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    auto& table = static_cast<jet::TableImpl&>(impl.table("Items"));
    const jet::RealIndexInfo& real = table.realIndexOf(1);
    jet::BTree tree(impl.file(), real.firstPage, table.definition().firstPage());
    auto cursor = table.scan();
    do ASSERT_TRUE(cursor->next());
    while (cursor->row()[1].asText() != "item 96");
    const auto key = jet::indexKeyOf(GetParam(), table.definition(), real, cursor->row());
    ASSERT_TRUE(tree.remove(*key, cursor->rowId()));
    tree.insert(*key, jet::RowId{cursor->rowId().page, 250}, false);
    db->flush();
  }

  void expectSound(const std::string& file) {
    EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
    readback::expectReadersAgree(file, "Items");
    auto db = jet::Database::open(file, true);
    EXPECT_EQ(db->table("Items").rowCount(), 600u);
    size_t named = 0;
    for (auto cursor = db->table("Items").indexRange(1, jet::KeyBound{{jet::Value::text("item 5")}, true},
                                                    jet::KeyBound{{jet::Value::text("item 5")}, true});
         cursor->next();)
      ++named;
    EXPECT_EQ(named, 7u);  // i % 97 == 5 for 7 of 600 rows
  }

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string file_;
};

TEST_P(CheckRepair, DamagedIndexIsReportedAndRebuilt) {
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  damageNameIndex();
  const std::vector<std::string> problems = jet::checkDatabase(file_);
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_TRUE(mentions(problems, "is missing from the index"));
  EXPECT_TRUE(mentions(problems, "matches no row"));

  const std::string compacted = (dir_ / "compacted.mdb").string();
  jet::Database::compact(file_, compacted);
  expectSound(compacted);

  const jet::RepairReport report = jet::Database::repair(file_);
  EXPECT_FALSE(report.lostAnything());
  expectSound(file_);
}

INSTANTIATE_TEST_SUITE_P(Formats, CheckRepair, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
