// Every index of every table in the Access-written fixtures, read with our
// B-tree and checked against the rows: the tree is sound and in key order,
// every row is found under the key our encoder gives its values (text in
// every character the fixtures hold, Jet3 and Jet4), no entry is
// left over, and a tree bulk-built from the same entries holds them exactly.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixture_files.h"
#include "jet/database.h"
#include "jet/database_impl.h"
#include "jet/index/btree.h"
#include "jet/index/index_key.h"
#include "jet/table_impl.h"
#include "memory_page_store.h"

namespace jet {
namespace {

struct RowIdLess {
  bool operator()(const RowId& a, const RowId& b) const {
    return a.page != b.page ? a.page < b.page : a.row < b.row;
  }
};

// The text values of a key, for failure messages.
std::string describe(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values)
    if (v.isText()) out += "\"" + v.asText() + "\" ";
  return out;
}

TEST(FixtureIndexes, EveryRowIsFoundUnderTheKeyItsValuesEncodeTo) {
  size_t indexes = 0, checkedKeys = 0, textKeys = 0, multiLevel = 0;
  for (const auto& path : testing::fixtureFiles()) {
    auto db = Database::open(path.string(), true);
    PageStore& store = dynamic_cast<DatabaseImpl&>(*db).file();
    for (const std::string& name : db->tableNames(true)) {
      auto& table = dynamic_cast<TableImpl&>(db->table(name));
      const TableDefinition& def = table.definition();
      // Rows by id, read once.
      std::map<RowId, Row, RowIdLess> rows;
      for (auto cursor = table.scan(); cursor->next();) rows[cursor->rowId()] = cursor->row();

      for (const RealIndexInfo& real : def.realIndexes) {
        SCOPED_TRACE(path.filename().string() + " / " + name + " / index at page " + std::to_string(real.firstPage));
        std::vector<KeyColumnSpec> specs;
        std::vector<size_t> positions;
        for (const RealIndexColumn& key : real.columns)
          for (size_t c = 0; c < def.columns.size(); ++c)
            if (def.columns[c].number == key.columnNumber) {
              specs.push_back({def.columns[c].def.type, !key.ascending});
              positions.push_back(c);
            }
        ASSERT_EQ(specs.size(), real.columns.size());

        BTree tree(store, real.firstPage, def.firstPage());
        const std::vector<IndexRowEntry> entries = tree.walk();
        ++indexes;
        if (!decodeIndexPage(store.format(), store.read(real.firstPage)).leaf) ++multiLevel;
        for (size_t i = 1; i < entries.size(); ++i)
          ASSERT_LT(compareIndexEntries(entries[i - 1].key, entries[i - 1].row, entries[i].key, entries[i].row), 0)
              << "entries out of order at " << i;

        std::map<RowId, std::vector<uint8_t>, RowIdLess> stored;
        for (const IndexRowEntry& e : entries) {
          ASSERT_TRUE(rows.count(e.row)) << "entry for a row that does not exist: page " << e.row.page
                                         << " row " << e.row.row;
          stored[e.row] = e.key;
        }
        size_t expectedEntries = 0;
        for (const auto& [id, row] : rows) {
          std::vector<Value> values;
          bool allNull = true;
          for (size_t p : positions) {
            values.push_back(row[p]);
            allNull = allNull && row[p].isNull();
          }
          if ((real.flags & index_flag::kIgnoreNulls) && allNull) {
            EXPECT_EQ(stored.count(id), 0u) << "an ignore-nulls index keys an all-null row";
            continue;
          }
          ++expectedEntries;
          auto found = stored.find(id);
          ASSERT_NE(found, stored.end()) << "row page " << id.page << " row " << id.row << " has no entry";
          EXPECT_EQ(encodeIndexKey(store.format(), specs, values), found->second)
              << "row page " << id.page << " row " << id.row << ": " << describe(values);
          ++checkedKeys;
          for (const Value& v : values) textKeys += v.isText() ? 1 : 0;
        }
        EXPECT_EQ(entries.size(), expectedEntries) << "entries without a row";

        testing::MemoryPageStore copy(store.format());
        BTree rebuilt(copy, 1, def.firstPage());
        rebuilt.build(entries);
        EXPECT_EQ(rebuilt.walk(), entries);
      }
    }
  }
  std::printf("%zu indexes (%zu multi-level), %zu keys re-encoded exactly, %zu of them text\n", indexes,
              multiLevel, checkedKeys, textKeys);
  EXPECT_GT(indexes, 100u);
  EXPECT_GT(multiLevel, 5u);
  EXPECT_GT(checkedKeys, 10000u);
}

}  // namespace
}  // namespace jet
