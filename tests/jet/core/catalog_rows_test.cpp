// The catalog rows a new table gets: its owner is the database's owner, and
// its permission rows are those Access gives a table, in a new file and in
// copies of Access-written files (where an Access-made table is the model).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jet/check.h"
#include "jet/database.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Ace {
  jet::Bytes sid;
  int32_t rights;
  bool inheritable;
  friend bool operator<(const Ace& a, const Ace& b) {
    return std::lexicographical_compare(a.sid.begin(), a.sid.end(), b.sid.begin(), b.sid.end());
  }
  friend bool operator==(const Ace&, const Ace&) = default;
};

std::vector<Ace> acesOf(jet::Database& db, int32_t object) {
  jet::Table& aces = db.table("MSysACEs");
  const int id = aces.columnIndex("ObjectId"), sid = aces.columnIndex("SID"), acm = aces.columnIndex("ACM"),
            inh = aces.columnIndex("FInheritable");
  std::vector<Ace> out;
  for (auto cursor = aces.scan(); cursor->next();) {
    const jet::Row& row = cursor->row();
    if (row[id].toDouble() == object)
      out.push_back({row[sid].asBinary(), row[acm].asLong(), row[inh].asBool()});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Id and Owner of the catalog row named `name`.
std::pair<int32_t, jet::Bytes> objectOf(jet::Database& db, const std::string& name) {
  jet::Table& objects = db.table("MSysObjects");
  const int id = objects.columnIndex("Id"), n = objects.columnIndex("Name"), owner = objects.columnIndex("Owner");
  for (auto cursor = objects.scan(); cursor->next();)
    if (cursor->row()[n].isText() && cursor->row()[n].asText() == name)
      return {cursor->row()[id].asLong(), cursor->row()[owner].asBinary()};
  ADD_FAILURE() << "no catalog row " << name;
  return {};
}

struct Case {
  std::string source;  // "Jet3", "Jet4" or a fixture file
  std::string model;   // an Access-made table whose rows the new one must match, or ""
};

class CatalogRowsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CatalogRowsTest, NewTableGetsOwnerAndPermissions) {
  const testsupport::TempFolder dir;
  const std::string file = dir.file("catalog.mdb");
  const Case& c = GetParam();
  if (c.model.empty()) {
    jet::Database::create(file, c.source == "Jet3" ? jet::Format::Jet3 : jet::Format::Jet4);
  } else {
    fs::copy_file(fs::path(BRAMLO_FIXTURES_DIR) / "jet" / c.source, file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  {
    auto db = jet::Database::open(file);
    jet::ColumnDef id;
    id.name = "Id";
    id.type = jet::ColumnType::Long;
    db->createTable("Fresh", {id}).insert({jet::Value::longInt(1)});
  }
  auto db = jet::Database::open(file, true);
  const auto [freshId, freshOwner] = objectOf(*db, "Fresh");
  EXPECT_EQ(freshOwner, objectOf(*db, "MSysDb").second);
  const std::vector<Ace> aces = acesOf(*db, freshId);
  if (c.model.empty()) {
    // The database's owner and the creator account, as Access grants them.
    ASSERT_EQ(aces.size(), 2u);
    for (const Ace& a : aces) EXPECT_EQ(a.rights, 1048319);
    EXPECT_NE(std::find_if(aces.begin(), aces.end(), [&](const Ace& a) { return a.sid == freshOwner; }), aces.end());
  } else {
    const auto [modelId, modelOwner] = objectOf(*db, c.model);
    EXPECT_EQ(freshOwner, modelOwner);
    EXPECT_EQ(aces, acesOf(*db, modelId));
  }
  for (const Ace& a : aces) EXPECT_FALSE(a.inheritable);
  db.reset();
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
  readback::expectReadersAgree(file, "Fresh");
}

INSTANTIATE_TEST_SUITE_P(Files, CatalogRowsTest,
                         ::testing::Values(Case{"Jet3", ""}, Case{"Jet4", ""},
                                           Case{"V1997-testV1997.mdb", "Table1"},
                                           Case{"V2000-testV2000.mdb", "Table1"},
                                           Case{"V2003-indexTestV2003.mdb", "Table1"}),
                         [](const auto& info) {
                           std::string name = info.param.source;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
