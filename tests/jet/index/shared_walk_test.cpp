// A walk of a B-tree shared out between threads finds what one walk finds:
// the same entries in the same order when the tree is sound, a fault when
// it is not, whatever the damage and however many parts it is cut into.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <random>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index/btree.h"
#include "jet/index/index_page.h"
#include "fixture_files.h"
#include "memory_page_store.h"
#include "single_column_keys.h"

namespace jet {
namespace {

using testing::kRoot;
using testing::kTdef;

// Reads through a store shared with other readers, counting its reads: a
// part's own store, to see that the part reads through it.
class CountingStore final : public PageStore {
 public:
  explicit CountingStore(PageStore& store) : store_(store) {}
  Format format() const override { return store_.format(); }
  uint32_t pageSize() const override { return store_.pageSize(); }
  uint32_t pageCount() const override { return store_.pageCount(); }
  std::span<const uint8_t> read(uint32_t page) override {
    ++reads;
    return store_.read(page);
  }
  void write(uint32_t, std::span<const uint8_t>) override { ADD_FAILURE() << "a walk writes"; }
  uint32_t allocate() override {
    ADD_FAILURE() << "a walk allocates";
    return 0;
  }
  void release(uint32_t) override { ADD_FAILURE() << "a walk releases"; }

  size_t reads = 0;

 private:
  PageStore& store_;
};

// What a walk found: the entries in the order handed out, unless it raised.
struct Outcome {
  std::vector<IndexRowEntry> entries;
  std::optional<std::string> fault;
  size_t parts = 1;
};

BTree::EntryVisitor gatherInto(std::vector<IndexRowEntry>& out) {
  return [&out](std::span<const uint8_t> key, RowId row) { out.push_back({{key.begin(), key.end()}, row}); };
}

Outcome walkOnce(PageStore& store, uint32_t root, uint32_t tdef) {
  Outcome outcome;
  try {
    BTree(store, root, tdef).walk(gatherInto(outcome.entries));
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDatabaseCorrupt);
    outcome.fault = e.description();
  }
  return outcome;
}

// The shared walk in up to `parts` parts: every part but the first in a
// thread of its own, each reading through a store of its own, and the
// entries of all parts joined in part order.
Outcome walkShared(PageStore& store, uint32_t root, uint32_t tdef, size_t parts) {
  Outcome outcome;
  try {
    BTree::SharedWalk shared(BTree(store, root, tdef), parts);
    outcome.parts = shared.parts();
    EXPECT_GE(outcome.parts, 1u);
    EXPECT_LE(outcome.parts, parts);
    std::vector<std::vector<IndexRowEntry>> found(shared.parts());
    std::vector<std::unique_ptr<CountingStore>> stores;
    for (size_t k = 0; k < shared.parts(); ++k) stores.push_back(std::make_unique<CountingStore>(store));
    const auto walkPart = [&](size_t k) { shared.walkPart(k, *stores[k], gatherInto(found[k])); };
    std::vector<std::future<void>> others;
    for (size_t k = 1; k < shared.parts(); ++k) others.push_back(std::async(std::launch::async, walkPart, k));
    std::optional<Error> first;
    try {
      walkPart(0);
    } catch (const Error& e) {
      first = e;
    }
    for (std::future<void>& other : others) {
      try {
        other.get();
      } catch (const Error& e) {
        if (!first) first = e;
      }
    }
    if (first) throw *first;
    shared.finish(gatherInto(found.back()));
    for (size_t k = 0; k < found.size(); ++k) {
      if (outcome.parts > 1) {
        EXPECT_GT(stores[k]->reads, 0u) << "part " << k;
      }
      outcome.entries.insert(outcome.entries.end(), found[k].begin(), found[k].end());
    }
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDatabaseCorrupt);
    outcome.fault = e.description();
  }
  return outcome;
}

// The shared walk in each of a range of part counts finds what one walk
// finds; returns the most parts any of them used.
size_t expectSharedFindsWhatOneFinds(PageStore& store, uint32_t root, uint32_t tdef, const std::string& what) {
  const Outcome once = walkOnce(store, root, tdef);
  size_t most = 1;
  for (size_t parts : {1, 2, 3, 5, 8, 1000}) {
    SCOPED_TRACE(what + ", " + std::to_string(parts) + " parts");
    const Outcome shared = walkShared(store, root, tdef, parts);
    most = std::max(most, shared.parts);
    EXPECT_EQ(shared.fault.has_value(), once.fault.has_value()) << (once.fault ? *once.fault : *shared.fault);
    if (!once.fault && !shared.fault) {
      EXPECT_EQ(shared.entries, once.entries);
    }
  }
  return most;
}

// A tree of three levels: keys long enough that a few thousand entries
// fill a few nodes under the root, each over many leaves.
struct ThreeLevels {
  explicit ThreeLevels(Format format) : store(format) {
    std::mt19937 random(7);
    for (uint32_t i = 0; i < 12000; ++i) {
      std::string text(40, 'a');
      for (char& c : text) c = static_cast<char>('a' + random() % 26);
      entries.push_back({testing::textKey(format, text), RowId{1000 + i / 100, static_cast<uint16_t>(i % 100)}});
    }
    std::sort(entries.begin(), entries.end(), [](const IndexRowEntry& a, const IndexRowEntry& b) {
      return compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
    });
    BTree::initializeEmpty(store, kRoot, kTdef);
    BTree(store, kRoot, kTdef).build(entries);
  }

  IndexPage page(uint32_t number) { return decodeIndexPage(store.format(), store.read(number)); }
  // Changes the entries or links of index page `number`.
  void change(uint32_t number, const std::function<void(IndexPage&)>& how) {
    IndexPage changed = page(number);
    how(changed);
    store.write(number, *encodeIndexPage(store.format(), changed));
  }
  // Takes the last leaf out of the nodes, as Access leaves leaves only the
  // leaf chain reaches; returns it.
  uint32_t leaveLastLeafToTheChain() {
    const uint32_t last = nodes().back();
    IndexEntry carried;
    uint32_t leaf = 0;
    change(last, [&](IndexPage& node) {
      leaf = node.entries.back().child;
      node.entries.pop_back();
      carried = node.entries.back();
    });
    change(kRoot, [&](IndexPage& root) {
      root.entries.back().key = carried.key;
      root.entries.back().row = carried.row;
    });
    return leaf;
  }
  // The pages under the root, and the leaves under each of them.
  std::vector<uint32_t> nodes() {
    std::vector<uint32_t> out;
    for (const IndexEntry& e : page(kRoot).entries) out.push_back(e.child);
    return out;
  }
  std::vector<uint32_t> leavesUnder(uint32_t node) {
    std::vector<uint32_t> out;
    for (const IndexEntry& e : page(node).entries) out.push_back(e.child);
    return out;
  }
  void patch(uint32_t number, size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes(store.read(number).begin(), store.read(number).end());
    writeU32(bytes, offset, value);
    store.write(number, bytes);
  }

  testing::MemoryPageStore store;
  std::vector<IndexRowEntry> entries;
};

class SharedWalkTest : public ::testing::TestWithParam<Format> {};

TEST_P(SharedWalkTest, FindsWhatOneWalkFindsInASoundOrDamagedTree) {
  const Format format = GetParam();
  const IndexPageLinks& links = indexPageLinks(format);
  {
    ThreeLevels sound(format);
    ASSERT_FALSE(sound.page(kRoot).leaf);
    ASSERT_GE(sound.nodes().size(), 3u);
    ASSERT_FALSE(sound.page(sound.nodes()[0]).leaf);
    ASSERT_EQ(walkOnce(sound.store, kRoot, kTdef).entries, sound.entries);
    // Cut under the root, and under the level below it for more parts
    // than the root has children.
    EXPECT_GT(expectSharedFindsWhatOneFinds(sound.store, kRoot, kTdef, "a sound tree"), sound.nodes().size());
  }
  using Damage = std::function<void(ThreeLevels&)>;
  const struct {
    const char* what;
    Damage damage;
    bool sound;  // one walk finds it sound
  } cases[] = {
      {"a subtree under the root reached twice",
       [](ThreeLevels& t) { t.change(kRoot, [](IndexPage& root) { root.entries[2] = root.entries[1]; }); }, false},
      {"a leaf reached twice, from the first and the second node",
       [](ThreeLevels& t) {
         const IndexEntry last = t.page(t.nodes()[0]).entries.back();
         t.change(t.nodes()[1], [&](IndexPage& node) { node.entries[0] = last; });
       },
       false},
      {"a node below the root that points back to it",
       [](ThreeLevels& t) { t.change(t.nodes()[1], [](IndexPage& node) { node.entries[3].child = kRoot; }); }, false},
      {"a child outside the store",
       [](ThreeLevels& t) {
         const uint32_t outside = t.store.pageCount() + 5;
         t.change(t.nodes().back(), [&](IndexPage& node) { node.entries.back().child = outside; });
       },
       false},
      {"the leaves of two nodes' subtrees not linked to each other",
       [&](ThreeLevels& t) { t.patch(t.leavesUnder(t.nodes()[1]).front(), links.prevPage, 0); },
       false},
      {"a leaf in the middle of a node's subtree linked past its neighbour",
       [&](ThreeLevels& t) {
         const std::vector<uint32_t> leaves = t.leavesUnder(t.nodes()[0]);
         t.patch(leaves[3], links.nextPage, leaves[5]);
       },
       false},
      {"the last leaf of a node's subtree owned by another table",
       [&](ThreeLevels& t) { t.patch(t.leavesUnder(t.nodes()[0]).back(), 4, kTdef + 9); }, false},
      // Its entries come last.
      {"a leaf past the nodes' reach", [](ThreeLevels& t) { t.leaveLastLeafToTheChain(); }, true},
      {"a leaf past the nodes' reach that links to a leaf the nodes reach",
       [](ThreeLevels& t) {
         const uint32_t again = t.leavesUnder(t.nodes()[0])[2];
         t.change(t.leaveLastLeafToTheChain(), [&](IndexPage& leaf) { leaf.nextPage = again; });
       },
       false},
  };
  for (const auto& c : cases) {
    ThreeLevels tree(format);
    c.damage(tree);
    const Outcome once = walkOnce(tree.store, kRoot, kTdef);
    EXPECT_EQ(!once.fault, c.sound) << c.what << ": " << once.fault.value_or("");
    if (c.sound) {
      EXPECT_EQ(once.entries, tree.entries) << c.what;
    }
    expectSharedFindsWhatOneFinds(tree.store, kRoot, kTdef, c.what);
  }

  // Bytes of index pages changed at random, past the page type.
  ThreeLevels original(format);
  std::mt19937 random(2026);
  size_t faults = 0;
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    ThreeLevels tree = original;
    const uint32_t page = 1 + static_cast<uint32_t>(random() % (tree.store.pageCount() - 1));
    if (page == kTdef) continue;
    std::vector<uint8_t> bytes(tree.store.read(page).begin(), tree.store.read(page).end());
    for (unsigned n = 1 + random() % 3; n > 0; --n)
      bytes[1 + random() % (bytes.size() - 1)] ^= static_cast<uint8_t>(1 + random() % 255);
    tree.store.write(page, bytes);
    faults += walkOnce(tree.store, kRoot, kTdef).fault.has_value();
    expectSharedFindsWhatOneFinds(tree.store, kRoot, kTdef, "round " + std::to_string(round));
  }
  // Some damage broke the tree, some left it readable.
  EXPECT_GT(faults, 0u);
  EXPECT_LT(faults, size_t{kRounds});
}

// Trees too small to share out are walked whole in one part; an empty
// tree in none but that.
TEST_P(SharedWalkTest, ATreeOfOneLeafIsOnePart) {
  for (const size_t count : {0, 1, 20}) {
    testing::MemoryPageStore store(GetParam());
    BTree::initializeEmpty(store, kRoot, kTdef);
    BTree tree(store, kRoot, kTdef);
    for (uint32_t i = 0; i < count; ++i) tree.insert(testing::textKey(GetParam(), std::to_string(i)), RowId{50, 0}, false);
    ASSERT_TRUE(decodeIndexPage(GetParam(), store.read(kRoot)).leaf);
    const Outcome shared = walkShared(store, kRoot, kTdef, 4);
    EXPECT_EQ(shared.parts, 1u);
    EXPECT_FALSE(shared.fault);
    EXPECT_EQ(shared.entries, tree.walk());
    EXPECT_EQ(shared.entries.size(), count);
  }
}

// An Access-written index whose last leaf only the leaf chain and the
// root's tail page reach.
TEST(SharedWalkFixture, FindsTheLeavesPastTheNodesAsOneWalkDoes) {
  const testing::RawFile file = testing::readRawFile(std::string(BRAMLO_FIXTURES_DIR) + "/jet/V1997-compIndexTestV1997.mdb");
  testing::MemoryPageStore store(file.format, file.bytes);
  constexpr uint32_t kIndexRoot = 36, kTableTdef = 29;
  ASSERT_EQ(walkOnce(store, kIndexRoot, kTableTdef).entries.size(), 512u);
  EXPECT_GT(expectSharedFindsWhatOneFinds(store, kIndexRoot, kTableTdef, "compIndexTest"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedWalkTest, ::testing::Values(Format::Jet3, Format::Jet4),
                         [](const auto& info) { return info.param == Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
}  // namespace jet
