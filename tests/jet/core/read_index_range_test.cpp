// Index ranges over Access-written indexes: every index of every fixture
// table yields each of its rows once, in key order, and a prefix bound picks
// exactly the rows whose leading column equals it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "jet/database.h"

namespace {

namespace fs = std::filesystem;

// Fixture .mdb files are read from the "jet" subfolder.
const fs::path kFixtures = fs::path(BRAMLO_FIXTURES_DIR) / "jet";

// Orders two values of one key column: Null first, text in the database's
// sort order, everything else numerically.
int compareKeyValue(const jet::Database& db, const jet::Value& a, const jet::Value& b) {
  // Null sorts before every value, and two Nulls are equal.
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  // When a is text, b is taken to be text too, since both come from the same key column.
  if (a.isText()) return db.compareText(a.asText(), b.asText());
  double x = a.toDouble(), y = b.toDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The first of the first `columns` key columns that differs decides the result, negated for a
// descending column. With a = 3 and b = 5 in a descending column, c is -1 and the result is 1.
int compareKeys(const jet::Database& db, const jet::Table& table, const jet::IndexDef& index, const jet::Row& a,
                const jet::Row& b, size_t columns) {
  for (size_t i = 0; i < columns; ++i) {
    const int at = table.columnIndex(index.columns[i].column);
    int c = compareKeyValue(db, a[at], b[at]);
    if (c != 0) return index.columns[i].descending ? -c : c;
  }
  return 0;
}

TEST(IndexRange, FixtureIndexesYieldRowsInKeyOrder) {
  if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixtures at " << kFixtures;
  int indexesChecked = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".mdb") continue;
    auto db = jet::Database::open(entry.path().string(), true);
    for (const std::string& name : db->tableNames()) {
      jet::Table& table = db->table(name);
      std::vector<jet::Row> scanned;
      // Row ids go into a multiset, so a row that a cursor yields twice shows up as an extra copy.
      std::multiset<std::pair<uint32_t, uint16_t>> scannedIds;
      for (auto cursor = table.scan(); cursor->next();) {
        scanned.push_back(cursor->row());
        scannedIds.insert({cursor->rowId().page, cursor->rowId().row});
      }
      for (size_t n = 0; n < table.indexes().size(); ++n) {
        const jet::IndexDef& index = table.indexes()[n];
        const std::string where = entry.path().filename().string() + " " + name + "." + index.name;
        std::vector<jet::Row> ordered;
        std::multiset<std::pair<uint32_t, uint16_t>> orderedIds;
        for (auto cursor = table.indexRange(n, std::nullopt, std::nullopt); cursor->next();) {
          ordered.push_back(cursor->row());
          orderedIds.insert({cursor->rowId().page, cursor->rowId().row});
          EXPECT_EQ(cursor->row(), table.read(cursor->rowId())) << where;
        }
        // An index that ignores Nulls may leave rows out, so its ids need only be among the
        // scanned ones; any other index must yield every scanned row exactly once.
        if (index.ignoreNulls)
          EXPECT_TRUE(std::includes(scannedIds.begin(), scannedIds.end(), orderedIds.begin(), orderedIds.end()))
              << where;
        else
          EXPECT_EQ(orderedIds, scannedIds) << where;
        // Checking each adjacent pair for non-decreasing keys proves that the whole sequence is in
        // key order.
        for (size_t i = 1; i < ordered.size(); ++i)
          ASSERT_LE(compareKeys(*db, table, index, ordered[i - 1], ordered[i], index.columns.size()), 0)
              << where << " entry " << i;
        if (ordered.empty()) continue;

        // The middle entry's leading key serves as the probe; a Null probe is skipped because
        // equalsKey never matches Null.
        const jet::Row& middle = ordered[ordered.size() / 2];
        const int keyColumn = table.columnIndex(index.columns[0].column);
        const jet::Value key = middle[keyColumn];
        if (key.isNull()) continue;
        auto equalsKey = [&](const jet::Value& v) {
          if (v.isNull()) return false;
          return key.isText() ? db->compareText(v.asText(), key.asText()) == 0 : v.toDouble() == key.toDouble();
        };
        size_t expected = 0;
        for (const jet::Row& row : scanned)
          if (equalsKey(row[keyColumn])) ++expected;
        size_t found = 0;
        // The same one-column bound serves as both ends, so the range should hold exactly the
        // scanned rows whose leading column equals the key.
        jet::KeyBound bound{{key}, true};
        for (auto cursor = table.indexRange(n, bound, bound); cursor->next(); ++found)
          EXPECT_TRUE(equalsKey(cursor->row()[keyColumn])) << where;
        EXPECT_EQ(found, expected) << where;
        ++indexesChecked;
      }
    }
  }
  // This makes sure the loops really checked indexes, rather than passing on fixtures that have
  // few or none.
  EXPECT_GT(indexesChecked, 20);
}

}  // namespace
