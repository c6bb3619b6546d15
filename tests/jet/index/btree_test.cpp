// B-tree operations over an in-memory page store: inserts with page and root
// splits, removals that free pages, range cursors, uniqueness and the bulk
// build, always checked through a full walk of the pages.
#include "jet/index/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "jet/bytes.h"
#include "jet/error.h"
#include "fixture_files.h"
#include "jet/index/index_key.h"
#include "memory_page_store.h"
#include "single_column_keys.h"

namespace jet {
namespace {

using testing::kRoot;
using testing::kTdef;
using testing::textKey;

std::vector<uint8_t> longKey(int32_t v) {
  const KeyColumnSpec spec{ColumnType::Long, false};
  const Value value = Value::longInt(v);
  return encodeIndexKey(Format::Jet4, std::span(&spec, 1), std::span(&value, 1));
}

std::vector<IndexRowEntry> collect(IndexRangeCursor& cursor) {
  std::vector<IndexRowEntry> out;
  while (cursor.next()) out.push_back(cursor.entry());
  return out;
}

bool entryLess(const IndexRowEntry& a, const IndexRowEntry& b) {
  return compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
}

struct TreeFixture {
  explicit TreeFixture(Format format) : store(format) {
    BTree::initializeEmpty(store, kRoot, kTdef);
  }
  BTree tree() {
    IndexPageListener listener;
    listener.added = [this](uint32_t p) { EXPECT_TRUE(owned.insert(p).second); };
    listener.removed = [this](uint32_t p) { EXPECT_EQ(owned.erase(p), 1u); };
    return BTree(store, kRoot, kTdef, listener);
  }
  testing::MemoryPageStore store;
  std::set<uint32_t> owned;
};

// The leaves of a tree in chain order, found from the leftmost child down.
std::vector<IndexPage> leavesOf(testing::MemoryPageStore& store, uint32_t root) {
  IndexPage page = decodeIndexPage(store.format(), store.read(root));
  while (!page.leaf) page = decodeIndexPage(store.format(), store.read(page.entries.front().child));
  std::vector<IndexPage> leaves{page};
  while (leaves.back().nextPage != 0)
    leaves.push_back(decodeIndexPage(store.format(), store.read(leaves.back().nextPage)));
  return leaves;
}

class BTreeTest : public ::testing::TestWithParam<Format> {};

TEST_P(BTreeTest, InsertsAndRemovesInAnyOrderKeepingTheTreeSound) {
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  std::mt19937 random(42);
  std::vector<IndexRowEntry> expected;
  // Long text keys make a tree three levels deep in a few thousand entries.
  for (uint32_t i = 0; i < 3000; ++i) {
    std::string text = "customer " + std::to_string(random() % 1000) + std::string(200, 'x');
    expected.push_back({textKey(GetParam(), text), RowId{100 + i / 50, static_cast<uint16_t>(i % 50)}});
  }
  for (const IndexRowEntry& e : expected) tree.insert(e.key, e.row, false);
  std::sort(expected.begin(), expected.end(), entryLess);
  EXPECT_EQ(tree.walk(), expected);
  EXPECT_EQ(tree.rootPage(), kRoot);
  EXPECT_GT(f.owned.size(), 50u);
  const IndexPage root = decodeIndexPage(GetParam(), f.store.read(kRoot));
  EXPECT_GE(root.level, 2);

  // Remove every other entry in random order, then the rest.
  std::vector<IndexRowEntry> removeOrder(expected.begin(), expected.end());
  std::shuffle(removeOrder.begin(), removeOrder.end(), random);
  const size_t half = removeOrder.size() / 2;
  for (size_t i = 0; i < half; ++i) ASSERT_TRUE(tree.remove(removeOrder[i].key, removeOrder[i].row));
  std::vector<IndexRowEntry> rest(removeOrder.begin() + static_cast<std::ptrdiff_t>(half), removeOrder.end());
  std::sort(rest.begin(), rest.end(), entryLess);
  EXPECT_EQ(tree.walk(), rest);
  EXPECT_FALSE(tree.remove(removeOrder[0].key, removeOrder[0].row));
  for (const IndexRowEntry& e : rest) ASSERT_TRUE(tree.remove(e.key, e.row));
  EXPECT_TRUE(tree.walk().empty());
  // Every page the tree took came back.
  EXPECT_TRUE(f.owned.empty());
  EXPECT_EQ(f.store.pagesInUse(), 3u);
}

TEST_P(BTreeTest, ADifferentKeyAmongManyEqualOnesSplitsIntoPagesThatFit) {
  // Equal keys share their whole key as the page's prefix, so a leaf holds
  // hundreds of them; one other key on that leaf ends the sharing, and the
  // entries then need many pages, not two.
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  std::vector<IndexRowEntry> expected;
  const std::vector<uint8_t> same = textKey(GetParam(), "m" + std::string(300, 'x'));
  for (uint32_t i = 0; i < 2000; ++i) expected.push_back({same, RowId{100 + i / 100, static_cast<uint16_t>(i % 100)}});
  for (const IndexRowEntry& e : expected) tree.insert(e.key, e.row, false);
  for (const char* other : {"a", "z", "m"}) {
    expected.push_back({textKey(GetParam(), other), RowId{50, 1}});
    tree.insert(expected.back().key, expected.back().row, false);
  }
  std::sort(expected.begin(), expected.end(), entryLess);
  EXPECT_EQ(tree.walk(), expected);
  EXPECT_EQ(tree.rootPage(), kRoot);
}

TEST_P(BTreeTest, RangeCursorsHonourBoundsAndPrefixes) {
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  const std::vector<std::string> names = {"Meyer", "m\xc3\xbcller", "Miller", "Mills", "Moore", "Adams", "Zorn"};
  for (int copy = 0; copy < 40; ++copy)
    for (size_t i = 0; i < names.size(); ++i)
      tree.insert(textKey(Format::Jet4 == GetParam() ? GetParam() : Format::Jet4, names[i]),
                  RowId{static_cast<uint32_t>(10 + copy), static_cast<uint16_t>(i)}, false);
  auto count = [&](std::optional<KeyRangeBound> low, std::optional<KeyRangeBound> high) {
    auto cursor = tree.range(low, high);
    std::vector<IndexRowEntry> got = collect(*cursor);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), entryLess));
    return got.size();
  };
  auto bound = [&](const std::string& text, bool inclusive) {
    return KeyRangeBound{textKey(Format::Jet4, text), inclusive};
  };
  EXPECT_EQ(count(std::nullopt, std::nullopt), 280u);
  EXPECT_EQ(count(bound("miller", true), bound("MILLER", true)), 40u);
  EXPECT_EQ(count(bound("Miller", false), std::nullopt), 160u);  // Mills, Moore, müller, Zorn
  EXPECT_EQ(count(std::nullopt, bound("Miller", false)), 80u);   // Adams, Meyer
  EXPECT_EQ(count(bound("Mil", true), bound("Mill", true)), 0u);
  EXPECT_EQ(count(bound("Zz", true), std::nullopt), 0u);
  EXPECT_TRUE(tree.containsKey(textKey(Format::Jet4, "ZORN")));
  EXPECT_FALSE(tree.containsKey(textKey(Format::Jet4, "Zor")));
}

TEST_P(BTreeTest, UniqueInsertRefusesADuplicateKeyAndChangesNothing) {
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  for (int32_t v = 0; v < 500; ++v) tree.insert(longKey(v), RowId{50, static_cast<uint16_t>(v % 200)}, true);
  const auto before = tree.walk();
  try {
    tree.insert(longKey(250), RowId{60, 1}, true);
    FAIL() << "duplicate accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDuplicateKey);
  }
  EXPECT_EQ(tree.walk(), before);
  tree.insert(longKey(250), RowId{60, 1}, false);  // a non-unique index takes it
  EXPECT_EQ(tree.walk().size(), 501u);
}

TEST_P(BTreeTest, BulkBuildGivesTheSameEntriesAsInserts) {
  for (size_t count : {0u, 1u, 40u, 5000u}) {
    TreeFixture built(GetParam());
    std::vector<IndexRowEntry> entries;
    for (uint32_t i = 0; i < count; ++i)
      entries.push_back({longKey(static_cast<int32_t>(i * 7 % 1000) - 500), RowId{200 + i / 100, static_cast<uint16_t>(i % 100)}});
    std::sort(entries.begin(), entries.end(), entryLess);
    BTree tree = built.tree();
    tree.build(entries);
    EXPECT_EQ(tree.walk(), entries) << count;
    // The built tree takes further inserts and removals.
    tree.insert(longKey(12345), RowId{999, 1}, false);
    EXPECT_TRUE(tree.remove(longKey(12345), RowId{999, 1}));
    EXPECT_EQ(tree.walk(), entries) << count;
  }
}

// Each damage is reported with the message of the first fault in tree
// order, sibling links last: a leaf whose link is wrong does not hide a
// fault on a later page.
TEST_P(BTreeTest, WalkReportsTheFirstFaultOfTheTree) {
  const Format format = GetParam();
  const IndexPageLinks& links = indexPageLinks(format);
  constexpr size_t kTdefAt = 4;  // the owning TDEF page in an index page's header
  const auto patch = [](testing::MemoryPageStore& store, uint32_t page, size_t at, uint32_t value) {
    std::vector<uint8_t> bytes(store.read(page).begin(), store.read(page).end());
    writeU32(bytes, at, value);
    store.write(page, bytes);
  };
  const auto leafMessage = [](uint32_t leaf, uint32_t prev, uint32_t next, uint32_t wantPrev, uint32_t wantNext) {
    return "index leaf " + std::to_string(leaf) + " is linked to pages " + std::to_string(prev) + " and " +
           std::to_string(next) + " instead of its neighbours " + std::to_string(wantPrev) + " and " +
           std::to_string(wantNext);
  };
  struct Damage {
    const char* what;
    std::function<std::string(testing::MemoryPageStore&, const std::vector<uint32_t>& leaves)> make;
  };
  const std::vector<Damage> damages = {
      {"a node entry that does not carry its child's last key",
       [&](testing::MemoryPageStore& store, const std::vector<uint32_t>& leaves) {
         IndexPage root = decodeIndexPage(format, store.read(kRoot));
         root.entries[1].key = longKey(-1);
         store.write(kRoot, *encodeIndexPage(format, root));
         return "the parent entry of index page " + std::to_string(leaves[1]) + " does not carry its last key";
       }},
      {"a leaf linked back to the wrong page",
       [&](testing::MemoryPageStore& store, const std::vector<uint32_t>& leaves) {
         patch(store, leaves[1], links.prevPage, leaves[2]);
         return leafMessage(leaves[1], leaves[2], leaves[2], leaves[0], leaves[2]);
       }},
      {"a wrong link, then a leaf of another table",
       [&](testing::MemoryPageStore& store, const std::vector<uint32_t>& leaves) {
         patch(store, leaves[0], links.nextPage, 0);
         patch(store, leaves.back(), kTdefAt, kTdef + 7);
         return "index page " + std::to_string(leaves.back()) + " belongs to TDEF page " +
                std::to_string(kTdef + 7) + ", not " + std::to_string(kTdef);
       }},
      {"a leaf reached twice",
       [&](testing::MemoryPageStore& store, const std::vector<uint32_t>& leaves) {
         IndexPage root = decodeIndexPage(format, store.read(kRoot));
         root.entries[2] = root.entries[1];
         store.write(kRoot, *encodeIndexPage(format, root));
         return "index page " + std::to_string(leaves[1]) + " is reached twice";
       }},
  };
  for (const Damage& damage : damages) {
    TreeFixture f(format);
    BTree tree = f.tree();
    for (int32_t v = 0; v < 2000; ++v) tree.insert(longKey(v), RowId{50, 0}, false);
    const IndexPage root = decodeIndexPage(format, f.store.read(kRoot));
    ASSERT_FALSE(root.leaf);
    ASSERT_TRUE(decodeIndexPage(format, f.store.read(root.entries[0].child)).leaf);
    ASSERT_GT(root.entries.size(), 3u);
    std::vector<uint32_t> leaves;
    for (const IndexEntry& e : root.entries) leaves.push_back(e.child);
    const std::string expected = damage.make(f.store, leaves);
    try {
      tree.walk([](std::span<const uint8_t>, RowId) {});
      ADD_FAILURE() << damage.what << ": not reported";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kDatabaseCorrupt) << damage.what;
      EXPECT_EQ(e.description(), expected) << damage.what;
    }
  }
  // A tree read for another table.
  TreeFixture f(format);
  f.tree().insert(longKey(1), RowId{50, 0}, false);
  try {
    BTree(f.store, kRoot, kTdef + 1).walk();
    ADD_FAILURE() << "another table's tree not reported";
  } catch (const Error& e) {
    EXPECT_EQ(e.description(), "index page " + std::to_string(kRoot) + " belongs to TDEF page " +
                                   std::to_string(kTdef) + ", not " + std::to_string(kTdef + 1));
  }
}

// compIndexTest's Access-written index (a descending Long) has a leaf that
// only the leaf chain and the root's tail page reach.
TEST(BTreeFixture, ChangesToATreeWithTailLeavesKeepEveryEntryInPlace) {
  const testing::RawFile file = testing::readRawFile(std::string(BRAMLO_FIXTURES_DIR) + "/jet/V1997-compIndexTestV1997.mdb");
  testing::MemoryPageStore store(file.format, file.bytes);
  constexpr uint32_t kIndexRoot = 36, kTableTdef = 29;
  const IndexPage root = decodeIndexPage(file.format, store.read(kIndexRoot));
  ASSERT_FALSE(root.leaf);
  ASSERT_NE(root.tailPage, root.entries.back().child);

  BTree tree(store, kIndexRoot, kTableTdef);
  std::vector<IndexRowEntry> expected = tree.walk();
  ASSERT_EQ(expected.size(), 512u);
  const KeyColumnSpec spec{ColumnType::Long, true};
  auto key = [&](int32_t v) {
    const Value value = Value::longInt(v);
    return encodeIndexKey(file.format, std::span(&spec, 1), std::span(&value, 1));
  };
  // Descending: -5 sorts after every stored key, so it belongs in the tail leaf.
  for (const auto& [k, row] : {std::pair{key(-5), RowId{90, 1}}, std::pair{key(100000), RowId{90, 2}}}) {
    tree.insert(k, row, false);
    expected.push_back({k, row});
  }
  ASSERT_TRUE(tree.remove(expected[300].key, expected[300].row));
  expected.erase(expected.begin() + 300);
  std::sort(expected.begin(), expected.end(), entryLess);
  EXPECT_EQ(tree.walk(), expected);
  auto cursor = tree.range(KeyRangeBound{key(-5), true}, std::nullopt);
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->entry().row, (RowId{90, 1}));
}

TEST_P(BTreeTest, AscendingInsertsFillEveryPageButTheLast) {
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  std::vector<IndexRowEntry> expected;
  for (int32_t v = 0; v < 12000; ++v) {
    expected.push_back({longKey(v), RowId{1000 + static_cast<uint32_t>(v) / 200, static_cast<uint16_t>(v % 200)}});
    tree.insert(expected.back().key, expected.back().row, true);
  }
  EXPECT_EQ(tree.walk(), expected);
  const std::vector<IndexPage> leaves = leavesOf(f.store, kRoot);
  ASSERT_GT(leaves.size(), 5u);
  // A full page has no room for one more entry of the same size.
  const size_t entrySize = encodedEntriesSize(leaves[0]) / leaves[0].entries.size() + 2;
  for (size_t i = 0; i + 1 < leaves.size(); ++i)
    EXPECT_GT(encodedEntriesSize(leaves[i]) + entrySize, entryCapacity(GetParam())) << "leaf " << i;
  // Nodes fill the same way: the tree holds hardly more pages than its leaves.
  EXPECT_LT(f.owned.size(), leaves.size() + leaves.size() / 10 + 2);
}

TEST_P(BTreeTest, LookUpsAndUniqueChecksSeeEqualKeysOnNeighbouringLeaves) {
  // Three rows per key, so many keys have entries on two leaves.
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  std::mt19937 random(3);
  std::vector<IndexRowEntry> expected;
  for (int32_t v = 0; v < 1500; ++v)
    for (uint16_t copy = 0; copy < 3; ++copy)
      expected.push_back({longKey(v * 2), RowId{500 + copy * 10u, static_cast<uint16_t>(v % 250)}});
  std::vector<IndexRowEntry> order = expected;
  std::shuffle(order.begin(), order.end(), random);
  for (const IndexRowEntry& e : order) tree.insert(e.key, e.row, false);
  std::sort(expected.begin(), expected.end(), entryLess);
  ASSERT_EQ(tree.walk(), expected);
  const std::vector<IndexPage> leaves = leavesOf(f.store, kRoot);
  ASSERT_GT(leaves.size(), 3u);

  size_t split = 0;
  for (const IndexPage& leaf : leaves) {
    const std::vector<uint8_t>& key = leaf.entries.back().key;
    std::vector<IndexRowEntry> same;
    for (const IndexRowEntry& e : expected)
      if (e.key == key) same.push_back(e);
    auto cursor = tree.range(KeyRangeBound{key, true}, KeyRangeBound{key, true});
    EXPECT_EQ(collect(*cursor), same);
    if (same.back().row != leaf.entries.back().row) ++split;
    // A unique insert of that key fails whether its row sorts before,
    // between or after the stored rows.
    for (const RowId row : {RowId{1, 0}, RowId{505, 0}, RowId{9000, 0}})
      EXPECT_THROW(tree.insert(key, row, true), Error);
    EXPECT_TRUE(tree.containsKey(key));
  }
  EXPECT_GT(split, 0u);  // some key does span two leaves
  EXPECT_EQ(tree.walk(), expected);
  // Keys beside stored ones are free.
  for (int32_t v : {-1, 1, 2999}) {
    EXPECT_FALSE(tree.containsKey(longKey(v)));
    tree.insert(longKey(v), RowId{1, 0}, true);
  }
  EXPECT_EQ(tree.walk().size(), expected.size() + 3);
}

TEST_P(BTreeTest, RemovingEveryEntryOfAMiddleLeafFreesItAndRelinksItsNeighbours) {
  TreeFixture f(GetParam());
  BTree tree = f.tree();
  std::vector<IndexRowEntry> expected;
  for (int32_t v = 0; v < 3000; ++v) {
    expected.push_back({longKey(v), RowId{50, static_cast<uint16_t>(v % 250)}});
    tree.insert(expected.back().key, expected.back().row, false);
  }
  const std::vector<IndexPage> before = leavesOf(f.store, kRoot);
  ASSERT_GT(before.size(), 3u);
  const size_t pages = f.owned.size();
  for (const IndexEntry& e : before[1].entries) {
    ASSERT_TRUE(tree.remove(e.key, e.row));
    expected.erase(std::find(expected.begin(), expected.end(), IndexRowEntry{e.key, e.row}));
  }
  EXPECT_EQ(tree.walk(), expected);  // the walk checks the sibling links too
  EXPECT_EQ(f.owned.size(), pages - 1);
  EXPECT_EQ(leavesOf(f.store, kRoot).size(), before.size() - 1);
  // The gap takes entries again.
  for (const IndexEntry& e : before[1].entries) tree.insert(e.key, e.row, true);
  EXPECT_EQ(tree.walk().size(), 3000u);
}

// Pages searched where they lie must read every entry as decoding does,
// also when the shared prefix reaches past a key into its pointers: a leaf
// whose keys are all equal and whose rows share a page, a node stored with
// a prefix (as Access may write one) whose keys are equal, and a leaf where
// one key is a proper prefix of the others.
TEST_P(BTreeTest, PageViewReadsEntriesAsDecodingDoes) {
  const Format format = GetParam();
  const std::vector<uint8_t> same = textKey(format, "same");
  std::vector<uint8_t> shorter = same;
  shorter.pop_back();
  IndexPage equalRows;
  IndexPage node;
  node.leaf = false;
  node.level = 1;
  node.prefixLength = 0xFF;
  IndexPage mixed;
  mixed.entries.push_back({shorter, RowId{9, 1}});
  for (uint16_t r = 1; r <= 20; ++r) {
    equalRows.entries.push_back({same, RowId{5, r}});
    node.entries.push_back({same, RowId{5, 1}, 0x00000300u + r});
    mixed.entries.push_back({same, RowId{7, r}});
  }
  struct Case {
    const char* name;
    IndexPage page;
    size_t minPrefix;
  };
  const Case cases[] = {{"equal rows", equalRows, same.size() + 3},
                        {"node", node, same.size() + 7},
                        {"proper prefix", mixed, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = *encodeIndexPage(format, c.page);
    FlatIndexPage flat;
    flat.decode(format, bytes);
    ASSERT_GE(*flat.prefixLength, c.minPrefix);
    IndexPageView view;
    view.read(format, bytes);
    ASSERT_EQ(view.size(), c.page.entries.size());
    EXPECT_EQ(view.leaf(), c.page.leaf);
    for (size_t i = 0; i < view.size(); ++i) {
      const IndexEntry& e = c.page.entries[i];
      std::vector<uint8_t> key;
      view.key(i).copyTo(key);
      EXPECT_EQ(key, e.key) << i;
      EXPECT_EQ(view.row(i), e.row) << i;
      if (!c.page.leaf) {
        EXPECT_EQ(view.child(i), e.child) << i;
      }
      for (const RowId probe : {e.row, RowId{e.row.page, static_cast<uint16_t>(e.row.row + 1)},
                                RowId{e.row.page + 1, 0}, RowId{0, 0}})
        EXPECT_EQ(view.lowerBound(e.key, probe), flat.lowerBound(e.key, probe)) << i;
    }
    for (const std::vector<uint8_t>& probe : {std::vector<uint8_t>{}, shorter, textKey(format, "sam"),
                                              textKey(format, "samf"), textKey(format, "z")})
      EXPECT_EQ(view.lowerBound(probe, RowId{6, 0}), flat.lowerBound(probe, RowId{6, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BTreeTest, ::testing::Values(Format::Jet3, Format::Jet4),
                         [](const auto& info) { return info.param == Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
}  // namespace jet
