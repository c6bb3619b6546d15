#include "jet/index/btree.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"

namespace jet {
namespace {

// Deeper trees than this mean a loop in the page links.
constexpr size_t kMaxDepth = 32;

// An entry's key against a bound: the key's first bytes against the bound's
// (a key that starts with the bound counts as equal to it).
int compareToBound(const IndexKeyParts& key, const KeyRangeBound& bound) {
  const int c = key.compare(bound.key);
  return c > 0 && key.startsWith(bound.key) ? 0 : c;
}

bool belowLow(const IndexKeyParts& key, const std::optional<KeyRangeBound>& low) {
  if (!low) return false;
  const int c = compareToBound(key, *low);
  return low->inclusive ? c < 0 : c <= 0;
}

bool belowHigh(const IndexKeyParts& key, const std::optional<KeyRangeBound>& high) {
  if (!high) return true;
  const int c = compareToBound(key, *high);
  return high->inclusive ? c <= 0 : c < 0;
}

bool sameKey(const IndexKeyParts& a, std::span<const uint8_t> b) { return a.size() == b.size() && a.compare(b) == 0; }

std::span<const uint8_t> readPageBytes(PageStore& store, uint32_t number) {
  if (number == 0 || number >= store.pageCount())
    throwCorrupt("an index points to page " + std::to_string(number) + ", outside the file");
  return store.read(number);
}

// A leaf being read: a copy of its bytes (the store may drop its own while
// the reader waits) and the view of that copy.
struct ReadLeaf {
  std::vector<uint8_t> image;
  IndexPageSearch view;

  void read(PageStore& store, uint32_t number) { copy(store.format(), readPageBytes(store, number)); }
  void copy(Format format, std::span<const uint8_t> bytes) {
    image.assign(bytes.begin(), bytes.end());
    view.read(format, image);
  }
};

// Descends from `root` to the first leaf that can hold keys not below
// `low`: in each node the first child whose last key is not below it (the
// last child when every key is). Node pages are searched where they lie;
// `leaf` ends holding that leaf (or an empty root node).
uint32_t leafFor(PageStore& store, uint32_t root, const std::optional<KeyRangeBound>& low, ReadLeaf& leaf) {
  uint32_t number = root;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxDepth) throwCorrupt("an index tree is deeper than any Jet writes");
    std::span<const uint8_t> bytes = readPageBytes(store, number);
    IndexPageSearch& page = leaf.view;
    // Leaves (and pages that are no index page, which decoding reports) are
    // read once, into the copy.
    const bool node = bytes[0] == page_type::kIndexNode;
    if (node) page.read(store.format(), bytes);
    if (!node || page.empty()) {
      leaf.copy(store.format(), bytes);
      return number;
    }
    const size_t slot = page.firstKeyNot([&](const IndexKeyParts& key) { return belowLow(key, low); });
    number = page.child(std::min(slot, page.size() - 1));
  }
}

// Buffers of finished cursors and trees are kept for the next ones, per
// thread: the engine makes a tree and a cursor per look-up or change, and
// a page's buffers, once grown, then serve many.
constexpr size_t kIdleKept = 8;

template <typename T>
std::unique_ptr<T> takeIdle(std::vector<std::unique_ptr<T>>& idle) {
  if (idle.empty()) return std::make_unique<T>();
  std::unique_ptr<T> taken = std::move(idle.back());
  idle.pop_back();
  return taken;
}

std::vector<std::unique_ptr<ReadLeaf>>& idleCursorPages() {
  thread_local std::vector<std::unique_ptr<ReadLeaf>> idle;
  return idle;
}

class TreeRangeCursor final : public IndexRangeCursor {
 public:
  TreeRangeCursor(PageStore& store, uint32_t root, std::optional<KeyRangeBound> low,
                  std::optional<KeyRangeBound> high)
      : store_(store), low_(std::move(low)), high_(std::move(high)), page_(takeIdle(idleCursorPages())) {
    start(leafFor(store_, root, low_, *page_));
  }

  ~TreeRangeCursor() override {
    if (idleCursorPages().size() < kIdleKept) idleCursorPages().push_back(std::move(page_));
  }

  bool next() override {
    const IndexPageSearch& page = page_->view;
    while (position_ == page.size()) {
      if (nextLeaf_ == 0) return false;
      // More leaves than the file has pages: the chain runs in a loop.
      if (++leavesRead_ > store_.pageCount()) throwCorrupt("an index's leaf chain runs in a loop");
      page_->read(store_, nextLeaf_);
      start(nextLeaf_);
    }
    const IndexKeyParts key = page.key(position_);
    if (!belowHigh(key, high_)) {
      position_ = page.size();
      nextLeaf_ = 0;
      return false;
    }
    key.copyTo(current_.key);
    current_.row = page.row(position_++);
    return true;
  }

  const IndexRowEntry& entry() const override { return current_; }

 private:
  // Positions on the first entry of the freshly decoded leaf that lies
  // inside the range.
  void start(uint32_t number) {
    const IndexPageSearch& page = page_->view;
    if (!page.leaf() && !page.empty())
      throwCorrupt("index page " + std::to_string(number) + " is linked as a leaf but is not one");
    nextLeaf_ = page.nextPage();
    position_ = page.firstKeyNot([&](const IndexKeyParts& key) { return belowLow(key, low_); });
  }

  PageStore& store_;
  std::optional<KeyRangeBound> low_;
  std::optional<KeyRangeBound> high_;
  std::unique_ptr<ReadLeaf> page_;
  size_t position_ = 0;
  uint32_t nextLeaf_ = 0;
  size_t leavesRead_ = 0;
  IndexRowEntry current_;
};


// Reads a whole tree, each page once, checking its structure on the way
// (see BTree::walk) and handing each leaf's entries to the visitor as the
// leaf is read: the pages on the path from the root are kept, one copy per
// level, and the leaves' links are checked at the end from what each leaf
// recorded. A walk of some of the subtrees (a part of a shared walk) goes
// the same way from their roots, taking the pages read above them as
// reached; the walk of the top then absorbs what it found.
class TreeWalk {
 public:
  // The entry of a page's parent that leads to the page.
  struct ParentEntry {
    IndexKeyParts key;
    RowId row;
  };

  // `above`: pages that count as reached already (those read by the walk
  // of the top, for a walk of subtrees under it).
  TreeWalk(PageStore& store, uint32_t root, uint32_t tdef, const std::vector<bool>* above = nullptr)
      : store_(store), root_(root), tdef_(tdef), above_(above), pages_(store.pageCount()), levels_(kMaxDepth + 1) {}

  void run(const BTree::EntryVisitor& visit) {
    walkFrom(root_, 0, nullptr, visit);
    finish(visit);
  }

  // Walks the subtree whose root is page `number` at `depth`, reached
  // through `parent` (none for the tree's root).
  void walkFrom(uint32_t number, size_t depth, const ParentEntry* parent, const BTree::EntryVisitor& visit) {
    visit_ = &visit;
    visitPage(number, depth, parent);
  }

  // Reads page `number` at `depth` as the walk reads every page, checking
  // it, without going below it: the view is valid until the next page read
  // at that depth.
  const IndexPageView& enter(uint32_t number, size_t depth, const ParentEntry* parent) {
    if (depth > kMaxDepth) throwCorrupt("an index tree is deeper than any Jet writes");
    if (!reach(number)) throwCorrupt("index page " + std::to_string(number) + " is reached twice");
    const IndexPageView& page = read(number, depth);
    if (page.tdefPage() != tdef_)
      throwCorrupt("index page " + std::to_string(number) + " belongs to TDEF page " +
                   std::to_string(page.tdefPage()) + ", not " + std::to_string(tdef_));
    if (parent != nullptr) {
      if (page.empty()) throwCorrupt("index page " + std::to_string(number) + " is empty but has a parent entry");
      const size_t last = page.size() - 1;
      parent->key.copyTo(key_);
      if (!sameKey(page.key(last), key_) || page.row(last) != parent->row)
        throwCorrupt("the parent entry of index page " + std::to_string(number) + " does not carry its last key");
    }
    return page;
  }

  // Takes over what the walk of the subtrees that follow those walked so
  // far found: its leaves, and its pages, raising for one reached here too.
  void absorb(const TreeWalk& next) {
    for (uint32_t page = 0; page < next.pages_.size(); ++page)
      if (next.pages_[page] && !reach(page)) throwCorrupt("index page " + std::to_string(page) + " is reached twice");
    leaves_.insert(leaves_.end(), next.leaves_.begin(), next.leaves_.end());
  }

  // Once the nodes' subtrees are walked: the leaves past the last one the
  // nodes know, then the leaves' links.
  void finish(const BTree::EntryVisitor& visit) {
    visit_ = &visit;
    // Access may append leaves past the last one its nodes know, reachable
    // only through the next-page links (and the tail page of the nodes).
    for (uint32_t next = leaves_.empty() ? 0 : leaves_.back().next; next != 0;) {
      if (!reach(next)) throwCorrupt("index page " + std::to_string(next) + " is reached twice");
      const IndexPageView& tail = read(next, 0);
      if (!tail.leaf() || tail.tdefPage() != tdef_)
        throwCorrupt("index leaf " + std::to_string(leaves_.back().number) + " links to page " +
                     std::to_string(next) + ", which is not a leaf of the same index");
      visitLeaf(next, tail);
      next = tail.nextPage();
    }
    for (size_t i = 0; i < leaves_.size(); ++i) {
      const Leaf& leaf = leaves_[i];
      const uint32_t expectPrev = i == 0 ? 0 : leaves_[i - 1].number;
      const uint32_t expectNext = i + 1 == leaves_.size() ? 0 : leaves_[i + 1].number;
      if (leaf.prev != expectPrev || leaf.next != expectNext)
        throwCorrupt("index leaf " + std::to_string(leaf.number) + " is linked to pages " +
                     std::to_string(leaf.prev) + " and " + std::to_string(leaf.next) +
                     " instead of its neighbours " + std::to_string(expectPrev) + " and " +
                     std::to_string(expectNext));
    }
  }

  // Runs the walk, gathering the entries.
  std::vector<IndexRowEntry> entries() {
    std::vector<IndexRowEntry> out;
    run([&](std::span<const uint8_t> key, RowId row) { out.push_back({{key.begin(), key.end()}, row}); });
    return out;
  }

  // Which pages the walk read, by page number.
  const std::vector<bool>& pages() const { return pages_; }

 private:
  struct Level {
    std::vector<uint8_t> image;
    IndexPageView view;
  };
  struct Leaf {
    uint32_t number, prev, next;
  };

  // Marks page `number` read; false when it was already.
  bool reach(uint32_t number) {
    if (number >= pages_.size()) return true;  // reading it reports it
    if (pages_[number] || (above_ && number < above_->size() && (*above_)[number])) return false;
    pages_[number] = true;
    return true;
  }

  const IndexPageView& read(uint32_t number, size_t depth) {
    Level& level = levels_[depth];
    const std::span<const uint8_t> bytes = readPageBytes(store_, number);
    level.image.assign(bytes.begin(), bytes.end());
    level.view.read(store_.format(), level.image);
    return level.view;
  }

  void visitPage(uint32_t number, size_t depth, const ParentEntry* parent) {
    const IndexPageView& page = enter(number, depth, parent);
    if (page.leaf()) {
      visitLeaf(number, page);
      return;
    }
    for (size_t slot = 0; slot < page.size(); ++slot) {
      const ParentEntry entry{page.key(slot), page.row(slot)};
      visitPage(page.child(slot), depth + 1, &entry);
    }
  }

  void visitLeaf(uint32_t number, const IndexPageView& leaf) {
    leaves_.push_back({number, leaf.prevPage(), leaf.nextPage()});
    for (size_t i = 0; i < leaf.size(); ++i) {
      leaf.key(i).copyTo(key_);
      (*visit_)(key_, leaf.row(i));
    }
  }

  PageStore& store_;
  const uint32_t root_;
  const uint32_t tdef_;
  const std::vector<bool>* above_;
  const BTree::EntryVisitor* visit_ = nullptr;
  std::vector<bool> pages_;
  // The page read at each depth, kept while its children are walked.
  std::vector<Level> levels_;
  std::vector<Leaf> leaves_;
  std::vector<uint8_t> key_;
};

}  // namespace

BTree::BTree(PageStore& store, uint32_t rootPage, uint32_t tdefPage, IndexPageListener listener)
    : store_(store), root_(rootPage), tdef_(tdefPage), listener_(std::move(listener)) {
  scratch_.reset(takeIdle(idleScratch()).release());
}

std::vector<std::unique_ptr<BTree::Scratch>>& BTree::idleScratch() {
  thread_local std::vector<std::unique_ptr<Scratch>> idle;
  return idle;
}

void BTree::ReturnScratch::operator()(Scratch* scratch) const {
  std::unique_ptr<Scratch> owned(scratch);
  std::vector<std::unique_ptr<Scratch>>& idle = idleScratch();
  if (idle.size() < kIdleKept) idle.push_back(std::move(owned));
}

void BTree::initializeEmpty(PageStore& store, uint32_t rootPage, uint32_t tdefPage) {
  IndexPage page;
  page.tdefPage = tdefPage;
  store.write(rootPage, *encodeIndexPage(store.format(), page));
}

std::unique_ptr<IndexRangeCursor> BTree::range(const std::optional<KeyRangeBound>& low,
                                               const std::optional<KeyRangeBound>& high) const {
  return std::make_unique<TreeRangeCursor>(store_, root_, low, high);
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

void BTree::writePage(uint32_t number, const FlatIndexPage& page) {
  if (!page.encode(store_.format(), scratch_->image))
    throw Error(err::kDatabaseCorrupt, "an index page overflowed while being written");
  store_.write(number, scratch_->image);
}

// Sets one link field of an index page of this tree, leaving the rest of
// its bytes as they are.
void BTree::patchLink(uint32_t number, size_t offset, uint32_t value) {
  std::span<const uint8_t> bytes = readPageBytes(store_, number);
  if ((bytes[0] != page_type::kIndexLeaf && bytes[0] != page_type::kIndexNode) || readU32(bytes, 4) != tdef_)
    throwCorrupt("index page " + std::to_string(number) + " is linked from this index but is not one of its pages");
  scratch_->image.assign(bytes.begin(), bytes.end());
  writeU32(scratch_->image, offset, value);
  store_.write(number, scratch_->image);
}

// Fills the path with the pages from the root to the leaf where (key, row)
// belongs: in each node the first child whose last entry is not before it,
// the last child when all are. Pages are searched in their viewed copies;
// scratch leaf ends as the leaf's. pathPage decodes a page when it changes
// in a way its view cannot make in place.
void BTree::descend(std::span<const uint8_t> key, RowId row) {
  uint32_t number = root_;
  bool rightEdge = true;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxDepth) throwCorrupt("an index tree is deeper than any Jet writes");
    if (scratch_->path.size() <= depth) scratch_->path.emplace_back();
    PathStep& step = scratch_->path[depth];
    step.number = number;
    step.slot = 0;
    step.decoded = false;
    std::span<const uint8_t> bytes = readPageBytes(store_, number);
    if (readU32(bytes, 4) != tdef_)
      throwCorrupt("index page " + std::to_string(number) + " belongs to another table");
    ViewedPage& viewed = viewPage(number, bytes);
    const IndexPageView& view = viewed.view;
    if (!view.leaf() && !view.empty()) {
      step.slot = std::min(view.lowerBound(key, row), view.size() - 1);
      rightEdge = rightEdge && step.slot + 1 == view.size();
      number = view.child(step.slot);
      continue;
    }
    // A leaf, or the empty root node of an empty index.
    scratch_->path.resize(depth + 1);
    scratch_->leaf = &viewed;
    if (rightEdge && view.nextPage() != 0 && depth > 0) {
      absorbTailLeaves();
      descend(key, row);
    }
    return;
  }
}

BTree::ViewedPage& BTree::viewPage(uint32_t number, std::span<const uint8_t> bytes) {
  Scratch& s = *scratch_;
  ViewedPage* slot = &s.viewed.front();
  for (ViewedPage& page : s.viewed) {
    if (page.number == number) {
      if (page.image.size() == bytes.size() &&
          std::memcmp(page.image.data(), bytes.data(), page.view.readBytes()) == 0) {
        page.lastUse = ++s.uses;
        return page;
      }
      slot = &page;
      break;
    }
    if (page.lastUse < slot->lastUse) slot = &page;
  }
  slot->number = 0;  // until the view has read the copy
  slot->image.assign(bytes.begin(), bytes.end());
  slot->view.read(store_.format(), slot->image);
  slot->number = number;
  slot->lastUse = ++s.uses;
  return *slot;
}

FlatIndexPage& BTree::pathPage(size_t level) {
  PathStep& step = scratch_->path[level];
  if (!step.decoded) {
    // The leaf may have been changed in place since descend copied it.
    if (level + 1 == scratch_->path.size())
      step.page.decode(store_.format(), scratch_->leaf->image);
    else
      step.page.decode(store_.format(), readPageBytes(store_, step.number));
    step.decoded = true;
  }
  return step.page;
}

// Whether an entry next to position `at` of `leaf` (the place of a new
// entry) has exactly `key`. Equal keys lie side by side in the leaf chain,
// so only the neighbours can: on this leaf, or at the end of the previous
// one or the start of the next.
bool BTree::keyNear(const IndexPageView& leaf, size_t at, std::span<const uint8_t> key) {
  if (at < leaf.size() && sameKey(leaf.key(at), key)) return true;
  if (at > 0 && sameKey(leaf.key(at - 1), key)) return true;
  IndexPageView& neighbour = scratch_->view;
  if (at == 0 && leaf.prevPage() != 0) {
    neighbour.read(store_.format(), readPageBytes(store_, leaf.prevPage()));
    if (!neighbour.empty() && sameKey(neighbour.key(neighbour.size() - 1), key)) return true;
  }
  if (at == leaf.size() && leaf.nextPage() != 0) {
    neighbour.read(store_.format(), readPageBytes(store_, leaf.nextPage()));
    if (!neighbour.empty() && sameKey(neighbour.key(0), key)) return true;
  }
  return false;
}

bool BTree::holds(const IndexPageView& leaf, size_t at, std::span<const uint8_t> key, RowId row) {
  return at < leaf.size() && leaf.row(at) == row && sameKey(leaf.key(at), key);
}

// Most changes add or remove one leaf entry where it lies; only a split, a
// new shared prefix or a new first entry decode the leaf and encode it
// again (storeUpwards).
void BTree::insert(std::span<const uint8_t> key, RowId row, bool unique) {
  descend(key, row);
  IndexPageView& leaf = scratch_->leaf->view;
  const size_t at = leaf.lowerBound(key, row);
  if (unique && keyNear(leaf, at, key))
    throw Error(err::kDuplicateKey,
                "The changes you requested to the table were not successful because they would "
                "create duplicate values in the index.");
  if (holds(leaf, at, key, row)) return;
  const size_t level = scratch_->path.size() - 1;
  const bool last = at == leaf.size();
  const bool appended = last && leaf.nextPage() == 0;
  if (leaf.insertInPlace(scratch_->leaf->image, at, key, row)) {
    store_.write(scratch_->path[level].number, scratch_->leaf->image);
    if (last) carryLastEntry(level, key, row, appended);
    return;
  }
  FlatIndexPage& page = pathPage(level);
  if (!page.leaf) {  // an empty node root: start over as a leaf
    page.leaf = true;
    page.level = 0;
  }
  page.insert(at, key, row);
  storeUpwards(level, appended, last);
}

bool BTree::remove(std::span<const uint8_t> key, RowId row) {
  descend(key, row);
  IndexPageView& leaf = scratch_->leaf->view;
  const size_t at = leaf.lowerBound(key, row);
  if (!leaf.leaf() || !holds(leaf, at, key, row)) return false;
  const size_t level = scratch_->path.size() - 1;
  const bool last = at + 1 == leaf.size();
  if (leaf.eraseInPlace(scratch_->leaf->image, at)) {
    store_.write(scratch_->path[level].number, scratch_->leaf->image);
    if (last) {
      std::vector<uint8_t>& lastKey = scratch_->key;
      leaf.key(leaf.size() - 1).copyTo(lastKey);
      carryLastEntry(level, lastKey, leaf.row(leaf.size() - 1), false);
    }
    return true;
  }
  FlatIndexPage& page = pathPage(level);
  page.erase(at);
  storeUpwards(level, false, last);
  return true;
}

// Gives the parents of the page at `level`, written with the new last
// entry (key, row), that entry: in place while a parent takes it so,
// else through storeUpwards from the parent on.
void BTree::carryLastEntry(size_t level, std::span<const uint8_t> key, RowId row, bool appended) {
  const Format format = store_.format();
  for (; level > 0; --level) {
    PathStep& parent = scratch_->path[level - 1];
    const uint32_t child = scratch_->path[level].number;
    if (!parent.decoded) {
      ViewedPage& viewed = viewPage(parent.number, readPageBytes(store_, parent.number));
      std::vector<uint8_t>& image = viewed.image;
      IndexPageView& node = viewed.view;
      if (node.replaceInPlace(image, parent.slot, key, row, child)) {
        // encode takes a node's tail page from its last child.
        writeU32(image, indexPageLinks(format).tailPage, rightmostLeafOf(node.child(node.size() - 1)));
        store_.write(parent.number, image);
        if (parent.slot + 1 < node.size()) return;
        appended = appended && node.nextPage() == 0;
        continue;
      }
    }
    FlatIndexPage& page = pathPage(level - 1);
    page.replace(parent.slot, key, row, child);
    const bool parentLast = parent.slot + 1 == page.size();
    storeUpwards(level - 1, appended && parentLast && page.nextPage == 0, parentLast);
    return;
  }
}

// Writes the page at `level` of the path after its entries changed and carries the change to
// its parents: a new last entry, an emptied page that goes away, or a split.
// `appended`: the change added the last entry of the rightmost page of its
// level, as ascending keys do. `lastChanged`: the page's last entry is no
// longer the one its parent's entry carries.
void BTree::storeUpwards(size_t level, bool appended, bool lastChanged) {
  for (;;) {
    PathStep& step = scratch_->path[level];
    FlatIndexPage& page = step.page;
    page.prefixLength.reset();
    page.tdefPage = tdef_;
    const bool isRoot = level == 0;

    if (page.empty() && !isRoot) {
      unlinkAndRelease(step.number, page);
      PathStep& parent = scratch_->path[level - 1];
      FlatIndexPage& parentPage = pathPage(level - 1);
      parentPage.erase(parent.slot);
      lastChanged = parent.slot == parentPage.size();
      --level;
      appended = false;
      continue;
    }
    if (page.empty()) {  // the root of an empty index
      page.clear();
      page.tdefPage = tdef_;
      writePage(step.number, page);
      return;
    }

    bool split = false;
    if (!page.leaf) page.tailPage = rightmostLeafOf(page.child(page.size() - 1));
    if (page.encode(store_.format(), scratch_->image)) {
      store_.write(step.number, scratch_->image);
    } else if (isRoot) {
      splitRoot(appended);
      return;
    } else {
      pathPage(level - 1);
      splitUntilItFits(step, scratch_->path[level - 1], appended);
      split = true;
    }
    if (isRoot) return;

    // The parent's entry for this page carries this page's last entry; the
    // parent needs writing only when that entry or its own entries changed.
    PathStep& parent = scratch_->path[level - 1];
    const size_t last = page.size() - 1;
    if (!split && !lastChanged) return;
    pathPage(level - 1).replace(parent.slot, page.key(last), page.row(last), step.number);
    lastChanged = parent.slot + 1 == parent.page.size();
    appended = appended && parent.slot + 1 == parent.page.size() && parent.page.nextPage == 0;
    --level;
  }
}

// The rightmost leaf under a node whose last child is `lastChild`: that
// child when it is a leaf, else the tail it records (read from its header).
uint32_t BTree::rightmostLeafOf(uint32_t lastChild) const {
  std::span<const uint8_t> bytes = readPageBytes(store_, lastChild);
  if (bytes[0] == page_type::kIndexLeaf) return lastChild;
  return readU32(bytes, indexPageLinks(store_.format()).tailPage);
}

uint32_t BTree::rightmostLeafOf(const IndexPage& node) const { return rightmostLeafOf(node.entries.back().child); }

void BTree::unlinkAndRelease(uint32_t number, const FlatIndexPage& page) {
  const IndexPageLinks& links = indexPageLinks(store_.format());
  if (page.prevPage != 0) patchLink(page.prevPage, links.nextPage, page.nextPage);
  if (page.nextPage != 0) patchLink(page.nextPage, links.prevPage, page.prevPage);
  releasePage(number);
}

// Splits an overfull page: it keeps the entries that fit, the rest move to
// a new page linked in after it, until the last piece fits; each piece gets
// its entry in `parent`, and `step` ends as the last piece. One split is not
// always enough: a leaf of many equal keys holds many entries because they
// share a long prefix, and a different key among them shortens the prefix
// every entry is stored without.
void BTree::splitUntilItFits(PathStep& step, PathStep& parent, bool appended) {
  const IndexPageLinks& links = indexPageLinks(store_.format());
  while (step.page.encodedSize() > FlatIndexPage::capacity(store_.format())) {
    if (step.page.size() < 2) throwCorrupt("an index entry is larger than an index page");
    const size_t keep = splitPoint(step.page, appended);
    const uint32_t right = allocatePage();
    scratch_->spare.clear();
    scratch_->spare.leaf = step.page.leaf;
    scratch_->spare.level = step.page.level;
    scratch_->spare.tdefPage = tdef_;
    step.page.moveTailTo(keep, scratch_->spare);
    scratch_->spare.prevPage = step.number;
    scratch_->spare.nextPage = step.page.nextPage;
    if (scratch_->spare.nextPage != 0) patchLink(scratch_->spare.nextPage, links.prevPage, right);
    step.page.nextPage = right;
    if (!step.page.leaf) step.page.tailPage = rightmostLeafOf(step.page.child(step.page.size() - 1));
    writePage(step.number, step.page);
    const size_t last = step.page.size() - 1;
    parent.page.insert(parent.slot, step.page.key(last), step.page.row(last), step.number);
    ++parent.slot;
    std::swap(step.page, scratch_->spare);
    step.number = right;
  }
  if (!step.page.leaf) step.page.tailPage = rightmostLeafOf(step.page.child(step.page.size() - 1));
  writePage(step.number, step.page);
  const size_t last = step.page.size() - 1;
  parent.page.replace(parent.slot, step.page.key(last), step.page.row(last), step.number);
}

// How many entries an overfull page keeps, the rest moving to a new page
// after it. After an append: all but the new last entry, so pages filled in
// key order stay full. Otherwise about half the bytes, fewer when that many
// do not fit one page. At least one entry stays and at least one moves.
size_t BTree::splitPoint(const FlatIndexPage& page, bool appended) const {
  const size_t count = page.size();
  const size_t capacity = FlatIndexPage::capacity(store_.format());
  if (appended && page.encodedSize(count - 1) <= capacity) return count - 1;
  const size_t total = page.rawSize(count);
  size_t half = count / 2;
  for (size_t i = 0; i < count; ++i) {
    if (page.rawSize(i + 1) * 2 >= total) {
      half = i + 1;
      break;
    }
  }
  half = std::clamp<size_t>(half, 1, count - 1);
  if (page.encodedSize(half) <= capacity) return half;
  // The most entries that fit: sizes grow with the count.
  size_t fits = 1, tooMany = half;
  while (tooMany - fits > 1) {
    const size_t middle = fits + (tooMany - fits) / 2;
    (page.encodedSize(middle) <= capacity ? fits : tooMany) = middle;
  }
  return fits;
}

// The root keeps its page number: its entries move to a new child page,
// which is split until it fits, and the root becomes the parent of the pieces.
void BTree::splitRoot(bool appended) {
  PathStep& top = scratch_->path.front();
  PathStep child;
  child.number = allocatePage();
  child.page.leaf = top.page.leaf;
  child.page.level = top.page.level;
  child.page.tdefPage = tdef_;
  child.decoded = true;
  top.page.moveEntriesTo(child.page);

  top.page.leaf = false;
  top.page.level = static_cast<uint8_t>(child.page.level + 1);
  top.page.prevPage = top.page.nextPage = 0;
  const size_t last = child.page.size() - 1;
  top.page.insert(0, child.page.key(last), child.page.row(last), child.number);
  top.slot = 0;
  splitUntilItFits(child, top, appended);
  top.page.tailPage = rightmostLeafOf(top.page.child(top.page.size() - 1));
  writePage(top.number, top.page);
}

void BTree::walk(const EntryVisitor& visit) const { TreeWalk(store_, root_, tdef_).run(visit); }

std::vector<IndexRowEntry> BTree::walk() const {
  TreeWalk tree(store_, root_, tdef_);
  return tree.entries();
}

// What a shared walk read of the top of the tree and what its parts found.
struct BTree::SharedWalk::State {
  // A subtree handed to one of the parts: its root page, the depth of that
  // page in the tree and the entry of its parent that leads there (none
  // for the tree's root).
  struct Subtree {
    uint32_t page = 0;
    size_t depth = 0;
    bool hasParent = false;
    std::vector<uint8_t> key;
    RowId row;
  };

  State(PageStore& store, uint32_t root, uint32_t tdef) : store(store), root(root), tdef(tdef), top(store, root, tdef) {}

  PageStore& store;
  const uint32_t root;
  const uint32_t tdef;
  // The walk of the pages above the subtrees, which absorbs the parts'.
  TreeWalk top;
  std::vector<Subtree> subtrees;
  // Part k walks subtrees[firsts[k]] up to subtrees[firsts[k + 1]].
  std::vector<size_t> firsts;
  std::vector<std::unique_ptr<TreeWalk>> walked;
};

BTree::SharedWalk::SharedWalk(const BTree& tree, size_t parts)
    : state_(std::make_unique<State>(tree.store_, tree.root_, tree.tdef_)) {
  State& s = *state_;
  std::vector<State::Subtree> level{{tree.root_, 0, false, {}, {}}};
  // Down one level at a time while that gives more subtrees to share out.
  // The pages of a level are read only when they are all nodes: a leaf
  // above the lowest level is left to the part it falls in.
  const auto allNodes = [&] {
    return std::ranges::all_of(level, [&](const State::Subtree& t) {
      return readPageBytes(s.store, t.page)[0] == page_type::kIndexNode;
    });
  };
  while (level.size() < parts && !level.empty() && allNodes()) {
    std::vector<State::Subtree> below;
    for (const State::Subtree& t : level) {
      const TreeWalk::ParentEntry parent{{t.key, {}}, t.row};
      const IndexPageView& node = s.top.enter(t.page, t.depth, t.hasParent ? &parent : nullptr);
      for (size_t slot = 0; slot < node.size(); ++slot) {
        State::Subtree child{node.child(slot), t.depth + 1, true, {}, node.row(slot)};
        node.key(slot).copyTo(child.key);
        below.push_back(std::move(child));
      }
    }
    level = std::move(below);
  }
  s.subtrees = std::move(level);
  const size_t count = std::clamp<size_t>(parts, 1, std::max<size_t>(s.subtrees.size(), 1));
  for (size_t k = 0; k <= count; ++k) s.firsts.push_back(s.subtrees.size() * k / count);
  s.walked.resize(count);
}

BTree::SharedWalk::~SharedWalk() = default;

size_t BTree::SharedWalk::parts() const { return state_->walked.size(); }

void BTree::SharedWalk::walkPart(size_t k, PageStore& store, const EntryVisitor& visit) {
  State& s = *state_;
  auto walk = std::make_unique<TreeWalk>(store, s.root, s.tdef, &s.top.pages());
  for (size_t i = s.firsts[k]; i < s.firsts[k + 1]; ++i) {
    const State::Subtree& t = s.subtrees[i];
    const TreeWalk::ParentEntry parent{{t.key, {}}, t.row};
    walk->walkFrom(t.page, t.depth, t.hasParent ? &parent : nullptr, visit);
  }
  s.walked[k] = std::move(walk);
}

void BTree::SharedWalk::finish(const EntryVisitor& visitLast) {
  State& s = *state_;
  for (const std::unique_ptr<TreeWalk>& part : s.walked) s.top.absorb(*part);
  s.top.finish(visitLast);
}

// Rewrites a tree whose last leaves hang off the leaf chain alone as a
// regular tree, so inserts and removals find every entry's place through
// the nodes.
void BTree::absorbTailLeaves() {
  TreeWalk tree(store_, root_, tdef_);
  const std::vector<IndexRowEntry> entries = tree.entries();
  const std::vector<bool>& pages = tree.pages();
  for (uint32_t page = 0; page < pages.size(); ++page)
    if (pages[page] && page != root_) releasePage(page);
  build(entries);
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
