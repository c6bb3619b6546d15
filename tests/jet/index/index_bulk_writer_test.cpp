// Trees written bottom-up from sorted entries: the walk (which checks page
// links, owners and node keys) gives back exactly the entries, the pages
// reported to the listener are the tree's, and every leaf but the last is
// full: it cannot take the first entry of the leaf after it.
#include "jet/index/index_bulk_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "jet/index/index_key.h"
#include "memory_page_store.h"
#include "single_column_keys.h"

namespace jet {
namespace {

using testing::kRoot;
using testing::kTdef;
using testing::textKey;

struct Case {
  const char* name;
  size_t count;
  // The i-th key's text, in ascending order for ascending i.
  std::string (*text)(size_t i);
};

std::string numbered(size_t i) {
  std::string digits = std::to_string(i);
  return std::string(8 - digits.size(), '0') + digits;
}
// Long keys sharing a long start: few entries per page, deep trees, and a
// prefix shared across each leaf.
std::string longShared(size_t i) { return std::string(150, 'k') + numbered(i); }
// Runs of equal keys, ordered by row id.
std::string repeated(size_t i) { return numbered(i / 300); }

class IndexBulkWriterTest : public ::testing::TestWithParam<Format> {};

TEST_P(IndexBulkWriterTest, WritesFullLeavesAndAWalkableTree) {
  const Format format = GetParam();
  const Case cases[] = {{"empty", 0, numbered},        {"one", 1, numbered},
                        {"one leaf", 30, numbered},    {"two levels", 3000, numbered},
                        {"deep", 4000, longShared},    {"equal keys", 2000, repeated}};
  for (const Case& c : cases) {
    testing::MemoryPageStore store(format);
    std::set<uint32_t> owned;
    IndexPageListener listener{[&](uint32_t page) { EXPECT_TRUE(owned.insert(page).second) << c.name; }, {}};
    std::vector<IndexRowEntry> entries;
    for (size_t i = 0; i < c.count; ++i)
      entries.push_back({textKey(format, c.text(i)), RowId{static_cast<uint32_t>(100 + i / 200), static_cast<uint16_t>(i % 200)}});
    IndexBulkWriter writer(store, kRoot, kTdef, listener);
    for (const IndexRowEntry& e : entries) writer.add(e.key, e.row);
    writer.finish();
    EXPECT_EQ(writer.entryCount(), c.count) << c.name;

    EXPECT_EQ(BTree(store, kRoot, kTdef).walk(), entries) << c.name;
    // Every page the listener heard of is reachable from the root, level by
    // level along the first child and the sibling links.
    std::set<uint32_t> reached;
    for (uint32_t first = kRoot; first != 0;) {
      const IndexPage leftmost = decodeIndexPage(format, store.read(first));
      std::vector<IndexPage> level;
      for (uint32_t page = first; page != 0;) {
        if (page != kRoot) reached.insert(page);
        level.push_back(decodeIndexPage(format, store.read(page)));
        EXPECT_EQ(level.back().tdefPage, kTdef) << c.name;
        page = level.back().nextPage;
      }
      for (size_t i = 0; i + 1 < level.size(); ++i) {
        IndexPage grown = level[i];
        grown.prefixLength.reset();
        grown.entries.push_back(level[i + 1].entries.front());
        EXPECT_FALSE(encodeIndexPage(format, grown)) << c.name << ": page " << i << " of level " << int(level[i].level) << " has room";
      }
      first = leftmost.leaf ? 0 : leftmost.entries.front().child;
    }
    EXPECT_EQ(reached, owned) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, IndexBulkWriterTest, ::testing::Values(Format::Jet3, Format::Jet4),
                         [](const auto& info) { return info.param == Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
}  // namespace jet
