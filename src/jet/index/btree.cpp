#include "jet/index/btree.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"

namespace jet {
namespace {

// Deeper trees than this mean a loop in the page links.
constexpr size_t kMaxDepth = 32;
// Where an index page header keeps the tail page.
constexpr size_t kJet3TailOffset = 0x10;
constexpr size_t kJet4TailOffset = 0x14;

int compareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t common = std::min(a.size(), b.size());
  if (common != 0)
    if (const int c = std::memcmp(a.data(), b.data(), common)) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// An entry's key against a bound: the key's first bytes against the bound's
// (a key that starts with the bound counts as equal to it).
int compareToBound(std::span<const uint8_t> key, const KeyRangeBound& bound) {
  return compareBytes(key.first(std::min(key.size(), bound.key.size())), bound.key);
}

bool aboveLow(std::span<const uint8_t> key, const std::optional<KeyRangeBound>& low) {
  if (!low) return true;
  const int c = compareToBound(key, *low);
  return low->inclusive ? c >= 0 : c > 0;
}

bool belowHigh(std::span<const uint8_t> key, const std::optional<KeyRangeBound>& high) {
  if (!high) return true;
  const int c = compareToBound(key, *high);
  return high->inclusive ? c <= 0 : c < 0;
}

int compareEntry(const IndexEntry& e, std::span<const uint8_t> key, RowId row) {
  return compareIndexEntries(e.key, e.row, key, row);
}

std::span<const uint8_t> readPageBytes(PageStore& store, uint32_t number) {
  if (number == 0 || number >= store.pageCount())
    throwCorrupt("an index points to page " + std::to_string(number) + ", outside the file");
  return store.read(number);
}

IndexPage readPage(PageStore& store, uint32_t number) {
  return decodeIndexPage(store.format(), readPageBytes(store, number));
}

class TreeRangeCursor final : public IndexRangeCursor {
 public:
  TreeRangeCursor(PageStore& store, uint32_t leaf, std::optional<KeyRangeBound> low,
                  std::optional<KeyRangeBound> high)
      : store_(store), nextLeaf_(leaf), low_(std::move(low)), high_(std::move(high)) {}

  bool next() override {
    while (true) {
      if (position_ < entries_.size()) {
        current_ = std::move(entries_[position_++]);
        return true;
      }
      if (passedHigh_ || nextLeaf_ == 0 || !visited_.insert(nextLeaf_).second) return false;
      loadLeaf(nextLeaf_);
    }
  }

  const IndexRowEntry& entry() const override { return current_; }

 private:
  // Copies only the leaf's entries inside the range: a point look-up then
  // copies one entry, not the whole page.
  void loadLeaf(uint32_t number) {
    entries_.clear();
    position_ = 0;
    const IndexPage header = forEachIndexEntry(
        store_.format(), readPageBytes(store_, number), [&](std::span<const uint8_t> key, RowId row, uint32_t) {
          if (!aboveLow(key, low_)) return true;
          if (!belowHigh(key, high_)) {
            passedHigh_ = true;
            return false;
          }
          entries_.push_back({std::vector<uint8_t>(key.begin(), key.end()), row});
          return true;
        });
    if (!header.leaf) throwCorrupt("an index leaf links to a page that is not a leaf");
    nextLeaf_ = header.nextPage;
  }

  PageStore& store_;
  uint32_t nextLeaf_;
  std::optional<KeyRangeBound> low_;
  std::optional<KeyRangeBound> high_;
  std::vector<IndexRowEntry> entries_;
  size_t position_ = 0;
  std::set<uint32_t> visited_;
  IndexRowEntry current_;
  bool passedHigh_ = false;
};

}  // namespace

int compareIndexEntries(std::span<const uint8_t> keyA, RowId rowA, std::span<const uint8_t> keyB,
                        RowId rowB) {
  if (int c = compareBytes(keyA, keyB)) return c;
  if (rowA.page != rowB.page) return rowA.page < rowB.page ? -1 : 1;
  if (rowA.row != rowB.row) return rowA.row < rowB.row ? -1 : 1;
  return 0;
}

BTree::BTree(PageStore& store, uint32_t rootPage, uint32_t tdefPage, IndexPageListener listener)
    : store_(store), root_(rootPage), tdef_(tdefPage), listener_(std::move(listener)) {}

void BTree::initializeEmpty(PageStore& store, uint32_t rootPage, uint32_t tdefPage) {
  IndexPage page;
  page.tdefPage = tdefPage;
  store.write(rootPage, *encodeIndexPage(store.format(), page));
}

std::unique_ptr<IndexRangeCursor> BTree::range(const std::optional<KeyRangeBound>& low,
                                               const std::optional<KeyRangeBound>& high) const {
  // Descend to the first leaf that can hold the low end: the first child
  // whose last key is not below it (the last child when every key is).
  uint32_t number = root_;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxDepth) throwCorrupt("an index tree is deeper than any Jet writes");
    uint32_t chosen = 0;
    const IndexPage header = forEachIndexEntry(
        store_.format(), readPageBytes(store_, number), [&](std::span<const uint8_t> key, RowId, uint32_t child) {
          chosen = child;
          return !aboveLow(key, low);
        });
    if (header.leaf || chosen == 0) break;
    number = chosen;
  }
  return std::make_unique<TreeRangeCursor>(store_, number, low, high);
}

bool BTree::containsKey(std::span<const uint8_t> key) const {
  KeyRangeBound bound{std::vector<uint8_t>(key.begin(), key.end()), true};
  auto cursor = range(bound, bound);
  while (cursor->next())
    if (cursor->entry().key.size() == key.size()) return true;
  return false;
}

uint32_t BTree::allocatePage() {
  const uint32_t page = store_.allocate();
  if (listener_.added) listener_.added(page);
  return page;
}

void BTree::releasePage(uint32_t page) {
  store_.release(page);
  if (listener_.removed) listener_.removed(page);
}

void BTree::writePage(uint32_t number, const IndexPage& page) {
  std::optional<std::vector<uint8_t>> bytes = encodeIndexPage(store_.format(), page);
  if (!bytes) throw Error(err::kDatabaseCorrupt, "an index page overflowed while being written");
  store_.write(number, *bytes);
}

std::vector<BTree::PathStep> BTree::pathTo(std::span<const uint8_t> key, RowId row) {
  std::vector<PathStep> path;
  uint32_t number = root_;
  bool rightEdge = true;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxDepth) throwCorrupt("an index tree is deeper than any Jet writes");
    IndexPage page = readPage(store_, number);
    if (page.tdefPage != tdef_)
      throwCorrupt("index page " + std::to_string(number) + " belongs to another table");
    if (page.leaf || page.entries.empty()) {
      if (rightEdge && page.nextPage != 0 && depth > 0) {
        absorbTailLeaves();
        return pathTo(key, row);
      }
      path.push_back({number, std::move(page), 0});
      return path;
    }
    auto child = std::find_if(page.entries.begin(), page.entries.end(),
                              [&](const IndexEntry& e) { return compareEntry(e, key, row) >= 0; });
    if (child == page.entries.end()) --child;
    const size_t slot = static_cast<size_t>(child - page.entries.begin());
    rightEdge = rightEdge && slot + 1 == page.entries.size();
    const uint32_t next = child->child;
    path.push_back({number, std::move(page), slot});
    number = next;
  }
}

void BTree::insert(std::span<const uint8_t> key, RowId row, bool unique) {
  if (unique && containsKey(key))
    throw Error(err::kDuplicateKey,
                "The changes you requested to the table were not successful because they would "
                "create duplicate values in the index.");
  std::vector<PathStep> path = pathTo(key, row);
  IndexPage& leaf = path.back().page;
  if (!leaf.leaf) {  // an empty node root: start over as a leaf
    leaf.leaf = true;
    leaf.level = 0;
  }
  auto at = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                         [&](const IndexEntry& e) { return compareEntry(e, key, row) >= 0; });
  if (at != leaf.entries.end() && compareEntry(*at, key, row) == 0) return;
  IndexEntry entry;
  entry.key.assign(key.begin(), key.end());
  entry.row = row;
  leaf.entries.insert(at, std::move(entry));
  storeUpwards(path, path.size() - 1);
}

bool BTree::remove(std::span<const uint8_t> key, RowId row) {
  std::vector<PathStep> path = pathTo(key, row);
  IndexPage& leaf = path.back().page;
  auto at = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                         [&](const IndexEntry& e) { return compareEntry(e, key, row) == 0; });
  if (!leaf.leaf || at == leaf.entries.end()) return false;
  leaf.entries.erase(at);
  storeUpwards(path, path.size() - 1);
  return true;
}

// Writes path[level] after its entries changed and carries the change to
// its parents: a new last entry, an emptied page that goes away, or a split.
void BTree::storeUpwards(std::vector<PathStep>& path, size_t level) {
  for (;;) {
    PathStep& step = path[level];
    IndexPage& page = step.page;
    page.prefixLength.reset();
    page.tdefPage = tdef_;
    const bool isRoot = level == 0;

    if (page.entries.empty() && !isRoot) {
      unlinkAndRelease(step.number, page);
      PathStep& parent = path[level - 1];
      parent.page.entries.erase(parent.page.entries.begin() + static_cast<std::ptrdiff_t>(parent.slot));
      --level;
      continue;
    }
    if (page.entries.empty()) {  // the root of an empty index
      page = IndexPage{};
      page.tdefPage = tdef_;
      writePage(step.number, page);
      return;
    }

    bool split = false;
    if (encodedEntriesSize(page) > entryCapacity(store_.format())) {
      if (isRoot) {
        splitRoot(step);
        return;
      }
      splitUntilItFits(step, path[level - 1]);
      split = true;
    } else {
      if (!page.leaf) page.tailPage = rightmostLeafOf(page);
      writePage(step.number, page);
    }
    if (isRoot) return;

    // The parent's entry for this page carries this page's last entry; the
    // parent needs writing only when that entry or its own entries changed.
    PathStep& parent = path[level - 1];
    IndexEntry& link = parent.page.entries[parent.slot];
    const IndexEntry& last = page.entries.back();
    if (!split && link.key == last.key && link.row == last.row && link.child == step.number) return;
    link.key = last.key;
    link.row = last.row;
    link.child = step.number;
    --level;
  }
}

// The rightmost leaf under a node: its last child when that is a leaf, else
// the tail the last child records (read from the header alone).
uint32_t BTree::rightmostLeafOf(const IndexPage& node) const {
  const uint32_t child = node.entries.back().child;
  std::span<const uint8_t> bytes = readPageBytes(store_, child);
  if (bytes[0] == page_type::kIndexLeaf) return child;
  return readU32(bytes, store_.format() == Format::Jet3 ? kJet3TailOffset : kJet4TailOffset);
}

void BTree::unlinkAndRelease(uint32_t number, const IndexPage& page) {
  if (page.prevPage != 0) {
    IndexPage prev = readPage(store_, page.prevPage);
    prev.nextPage = page.nextPage;
    writePage(page.prevPage, prev);
  }
  if (page.nextPage != 0) {
    IndexPage next = readPage(store_, page.nextPage);
    next.prevPage = page.prevPage;
    writePage(page.nextPage, next);
  }
  releasePage(number);
}

// Moves the first half of an overfull page (by bytes) to a new page linked
// in before it; returns the parent entry for the new page.
IndexEntry BTree::splitOff(PathStep& step) {
  IndexPage& page = step.page;
  IndexPage left;
  left.leaf = page.leaf;
  left.level = page.level;
  left.tdefPage = tdef_;
  const size_t half = splitPoint(page);
  left.entries.assign(std::make_move_iterator(page.entries.begin()),
                      std::make_move_iterator(page.entries.begin() + static_cast<std::ptrdiff_t>(half)));
  page.entries.erase(page.entries.begin(), page.entries.begin() + static_cast<std::ptrdiff_t>(half));

  const uint32_t leftNumber = allocatePage();
  left.prevPage = page.prevPage;
  left.nextPage = step.number;
  if (page.prevPage != 0) {
    IndexPage prev = readPage(store_, page.prevPage);
    prev.nextPage = leftNumber;
    writePage(page.prevPage, prev);
  }
  page.prevPage = leftNumber;
  if (!left.leaf) left.tailPage = rightmostLeafOf(left);
  writePage(leftNumber, left);

  IndexEntry link = left.entries.back();
  link.child = leftNumber;
  return link;
}

// Splits pages off the front of an overfull page until the rest fits, each
// linked into `parent` before the page, then writes the page. One split is
// not always enough: a leaf of many equal keys holds many entries because
// they share a long prefix, and a different key among them shortens the
// prefix every entry is stored without.
void BTree::splitUntilItFits(PathStep& step, PathStep& parent) {
  while (encodedEntriesSize(step.page) > entryCapacity(store_.format())) {
    if (step.page.entries.size() < 2) throwCorrupt("an index entry is larger than an index page");
    IndexEntry leftLast = splitOff(step);
    parent.page.entries.insert(parent.page.entries.begin() + static_cast<std::ptrdiff_t>(parent.slot),
                               std::move(leftLast));
    ++parent.slot;
  }
  if (!step.page.leaf) step.page.tailPage = rightmostLeafOf(step.page);
  writePage(step.number, step.page);
}

namespace {

size_t encodedSizeOfFirst(const IndexPage& page, size_t count) {
  IndexPage probe;
  probe.leaf = page.leaf;
  probe.level = page.level;
  probe.entries.assign(page.entries.begin(), page.entries.begin() + static_cast<std::ptrdiff_t>(count));
  return encodedEntriesSize(probe);
}

}  // namespace

// The entry count of the part split off the front: about half the bytes,
// fewer when that many do not fit one page. At least one entry moves and
// at least one stays.
size_t BTree::splitPoint(const IndexPage& page) const {
  const size_t count = page.entries.size();
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.key.size();
  size_t half = count / 2;
  size_t running = 0;
  for (size_t i = 0; i < count; ++i) {
    running += page.entries[i].key.size();
    if (running * 2 >= total) {
      half = i + 1;
      break;
    }
  }
  half = std::clamp<size_t>(half, 1, count - 1);
  const size_t capacity = entryCapacity(store_.format());
  if (encodedSizeOfFirst(page, half) <= capacity) return half;
  // The most entries that fit: sizes grow with the count.
  size_t fits = 1, tooMany = half;
  while (tooMany - fits > 1) {
    const size_t middle = fits + (tooMany - fits) / 2;
    (encodedSizeOfFirst(page, middle) <= capacity ? fits : tooMany) = middle;
  }
  return fits;
}

// The root keeps its page number: its entries move to a new child page,
// which is split until it fits, and the root becomes the parent of the pieces.
void BTree::splitRoot(PathStep& step) {
  IndexPage& root = step.page;
  PathStep child{allocatePage(), IndexPage{}, 0};
  child.page.leaf = root.leaf;
  child.page.level = root.level;
  child.page.tdefPage = tdef_;
  child.page.entries = std::move(root.entries);

  PathStep top{step.number, IndexPage{}, 0};
  top.page.leaf = false;
  top.page.level = static_cast<uint8_t>(root.level + 1);
  top.page.tdefPage = tdef_;
  IndexEntry toChild = child.page.entries.back();
  toChild.child = child.number;
  top.page.entries = {std::move(toChild)};
  splitUntilItFits(child, top);

  top.page.tailPage = child.page.leaf ? child.number : child.page.tailPage;
  writePage(top.number, top.page);
  root = std::move(top.page);
}

std::vector<IndexRowEntry> BTree::walk() const {
  std::vector<IndexRowEntry> out;
  std::set<uint32_t> pages;
  collect(out, pages);
  return out;
}

void BTree::collect(std::vector<IndexRowEntry>& out, std::set<uint32_t>& pages) const {
  std::vector<uint32_t> leaves;
  walkPage(root_, 0, pages, leaves, out, nullptr);
  // Access may append leaves past the last one its nodes know, reachable
  // only through the next-page links (and the tail page of the nodes).
  for (uint32_t next = leaves.empty() ? 0 : readPage(store_, leaves.back()).nextPage; next != 0;) {
    if (!pages.insert(next).second)
      throwCorrupt("index page " + std::to_string(next) + " is reached twice");
    IndexPage tail = readPage(store_, next);
    if (!tail.leaf || tail.tdefPage != tdef_)
      throwCorrupt("index leaf " + std::to_string(leaves.back()) + " links to page " +
                   std::to_string(next) + ", which is not a leaf of the same index");
    leaves.push_back(next);
    for (IndexEntry& e : tail.entries) out.push_back({std::move(e.key), e.row});
    next = tail.nextPage;
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    IndexPage page = readPage(store_, leaves[i]);
    const uint32_t expectPrev = i == 0 ? 0 : leaves[i - 1];
    const uint32_t expectNext = i + 1 == leaves.size() ? 0 : leaves[i + 1];
    if (page.prevPage != expectPrev || page.nextPage != expectNext)
      throwCorrupt("index leaf " + std::to_string(leaves[i]) + " is linked to pages " +
                   std::to_string(page.prevPage) + " and " + std::to_string(page.nextPage) +
                   " instead of its neighbours " + std::to_string(expectPrev) + " and " +
                   std::to_string(expectNext));
  }
}

// Rewrites a tree whose last leaves hang off the leaf chain alone as a
// regular tree, so inserts and removals find every entry's place through
// the nodes.
void BTree::absorbTailLeaves() {
  std::vector<IndexRowEntry> entries;
  std::set<uint32_t> pages;
  collect(entries, pages);
  for (uint32_t page : pages)
    if (page != root_) releasePage(page);
  build(entries);
}

void BTree::walkPage(uint32_t number, size_t depth, std::set<uint32_t>& visited,
                     std::vector<uint32_t>& leaves, std::vector<IndexRowEntry>& out,
                     const IndexEntry* parentLink) const {
  if (depth > kMaxDepth) throwCorrupt("an index tree is deeper than any Jet writes");
  if (!visited.insert(number).second)
    throwCorrupt("index page " + std::to_string(number) + " is reached twice");
  IndexPage page = readPage(store_, number);
  if (page.tdefPage != tdef_)
    throwCorrupt("index page " + std::to_string(number) + " belongs to TDEF page " +
                 std::to_string(page.tdefPage) + ", not " + std::to_string(tdef_));
  if (parentLink != nullptr) {
    if (page.entries.empty())
      throwCorrupt("index page " + std::to_string(number) + " is empty but has a parent entry");
    const IndexEntry& last = page.entries.back();
    if (last.key != parentLink->key || last.row != parentLink->row)
      throwCorrupt("the parent entry of index page " + std::to_string(number) +
                   " does not carry its last key");
  }
  if (page.leaf) {
    leaves.push_back(number);
    for (IndexEntry& e : page.entries) out.push_back({std::move(e.key), e.row});
    return;
  }
  for (const IndexEntry& e : page.entries) walkPage(e.child, depth + 1, visited, leaves, out, &e);
}

void BTree::build(std::span<const IndexRowEntry> entries) {
  std::vector<IndexEntry> level;
  level.reserve(entries.size());
  for (const IndexRowEntry& e : entries) level.push_back({e.key, e.row, 0});
  bool leaf = true;
  uint8_t height = 0;
  const size_t capacity = entryCapacity(store_.format());
  for (;;) {
    // Fill pages in order; the level that fits one page goes into the root.
    std::vector<IndexPage> pages;
    IndexPage current;
    current.leaf = leaf;
    current.level = height;
    current.tdefPage = tdef_;
    for (IndexEntry& e : level) {
      current.entries.push_back(std::move(e));
      if (current.entries.size() > 1 && encodedEntriesSize(current) > capacity) {
        IndexEntry overflow = std::move(current.entries.back());
        current.entries.pop_back();
        pages.push_back(std::move(current));
        current = IndexPage{};
        current.leaf = leaf;
        current.level = height;
        current.tdefPage = tdef_;
        current.entries.push_back(std::move(overflow));
      }
    }
    pages.push_back(std::move(current));
    if (pages.size() == 1) {
      if (!leaf) pages[0].tailPage = pages[0].entries.empty() ? 0 : rightmostLeafOf(pages[0]);
      writePage(root_, pages[0]);
      return;
    }
    std::vector<uint32_t> numbers(pages.size());
    for (uint32_t& n : numbers) n = allocatePage();
    std::vector<IndexEntry> parents;
    for (size_t i = 0; i < pages.size(); ++i) {
      pages[i].prevPage = i == 0 ? 0 : numbers[i - 1];
      pages[i].nextPage = i + 1 == pages.size() ? 0 : numbers[i + 1];
      if (!leaf) pages[i].tailPage = rightmostLeafOf(pages[i]);
      writePage(numbers[i], pages[i]);
      IndexEntry link = pages[i].entries.back();
      link.child = numbers[i];
      parents.push_back(std::move(link));
    }
    level = std::move(parents);
    leaf = false;
    ++height;
  }
}

}  // namespace jet
