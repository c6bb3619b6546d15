// One real index as a B-tree of index pages over a PageStore.
//
// Leaves hold one entry per row (key bytes and row id) in key order, linked
// left to right; node pages hold, per child, the child's last entry. Entries
// with equal keys are ordered by row id (page, then row), as Jet orders them,
// so every (key, row id) pair has exactly one place.
//
// Access may leave the last leaves outside the nodes, reachable only along
// the leaf chain; reading follows the chain, and the first change to such a
// tree rebuilds it regular.
//
// The root page number never changes: when the root splits its entries move
// to new pages and the root becomes their parent, so the TDEF needs no
// update. Pages come from PageStore::allocate(); an optional listener hears
// of every page the tree takes or gives back (the owner keeps the index's
// usage map with it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/index/flat_index_page.h"
#include "jet/index/index_page.h"
#include "jet/page_store.h"

namespace jet {

// One end of a key range: encoded key bytes, usually of a prefix of the
// index columns (encodeIndexKey with fewer values). An entry whose key
// starts with `key` counts as equal to the bound.
struct KeyRangeBound {
  std::vector<uint8_t> key;
  bool inclusive = true;
};

struct IndexRowEntry {
  std::vector<uint8_t> key;
  RowId row;
  friend bool operator==(const IndexRowEntry&, const IndexRowEntry&) = default;
};

// Hears of pages the tree allocates (added) and frees (removed).
struct IndexPageListener {
  std::function<void(uint32_t page)> added;
  std::function<void(uint32_t page)> removed;
};

// Yields the entries of a key range in key order. Reads the pages lazily,
// one leaf at a time, without allocating per entry; the tree must not
// change while a cursor is in use.
class IndexRangeCursor {
 public:
  virtual ~IndexRangeCursor() = default;
  // Advances to the next entry; false at the end of the range.
  virtual bool next() = 0;
  virtual const IndexRowEntry& entry() const = 0;
};

class BTree {
 public:
  // REQUIRES: `store` outlives the tree; `rootPage` is the real index's
  // first page and `tdefPage` the owning table's first TDEF page.
  BTree(PageStore& store, uint32_t rootPage, uint32_t tdefPage,
        IndexPageListener listener = {});

  uint32_t rootPage() const { return root_; }

  // Entries whose key lies between the bounds (a missing bound is open).
  std::unique_ptr<IndexRangeCursor> range(const std::optional<KeyRangeBound>& low,
                                          const std::optional<KeyRangeBound>& high) const;

  // True when some entry has exactly this key.
  bool containsKey(std::span<const uint8_t> key) const;

  // Adds an entry. With `unique`, raises Error(3022) and changes nothing
  // when an entry with the same key exists (the caller skips that check for
  // keys it lets repeat, such as all-null keys of an ignore-nulls index).
  // Splits full pages; the root page keeps its number. An entry past the
  // last one of the rightmost page leaves that page full and starts a new
  // one, so ascending keys give full pages.
  void insert(std::span<const uint8_t> key, RowId row, bool unique);

  // Removes the entry (key, row). False, changing nothing, when absent.
  bool remove(std::span<const uint8_t> key, RowId row);

  // Calls `visit` with every entry in tree order, reading each page once
  // and checking the structure on the way: page types, the TDEF owner,
  // sibling links, node keys equal to their child's last entry. Raises
  // Error(3049) describing the first fault, which may come after entries
  // were handed out (sibling links are checked last). The key lies in a
  // buffer the walk reuses, valid until `visit` returns. Entry order is the
  // caller's to check (so a checker can report it precisely).
  using EntryVisitor = std::function<void(std::span<const uint8_t> key, RowId row)>;
  void walk(const EntryVisitor& visit) const;
  // The entries walk(visit) hands out, gathered.
  std::vector<IndexRowEntry> walk() const;
  // walk(visit) shared out between threads (see below).
  class SharedWalk;

  // Writes a complete tree for `entries` into fresh pages and the root.
  // Replaces whatever the root page held (its former children are not
  // freed: a new index starts from a fresh root page).
  // REQUIRES: entries sorted by (key, row), without duplicate pairs.
  void build(std::span<const IndexRowEntry> entries);

  // Makes `rootPage` an empty leaf owned by `tdefPage`.
  static void initializeEmpty(PageStore& store, uint32_t rootPage, uint32_t tdefPage);

 private:
  // One page on the way from the root to a leaf, with the entry followed.
  struct PathStep {
    uint32_t number = 0;
    FlatIndexPage page;  // meaningful only once decoded
    bool decoded = false;
    size_t slot = 0;
  };

  uint32_t allocatePage();
  void releasePage(uint32_t page);
  void writePage(uint32_t number, const IndexPage& page);
  void writePage(uint32_t number, const FlatIndexPage& page);
  void patchLink(uint32_t number, size_t offset, uint32_t value);
  uint32_t rightmostLeafOf(uint32_t lastChild) const;
  uint32_t rightmostLeafOf(const IndexPage& node) const;
  void descend(std::span<const uint8_t> key, RowId row);
  // The page at `level` of the path, decoded on first use.
  FlatIndexPage& pathPage(size_t level);
  bool keyNear(const IndexPageView& leaf, size_t at, std::span<const uint8_t> key);
  // Whether leaf entry `at` is (key, row).
  static bool holds(const IndexPageView& leaf, size_t at, std::span<const uint8_t> key, RowId row);
  void carryLastEntry(size_t level, std::span<const uint8_t> key, RowId row, bool appended);
  void absorbTailLeaves();
  void storeUpwards(size_t level, bool appended, bool lastChanged);
  void unlinkAndRelease(uint32_t number, const FlatIndexPage& page);
  void splitUntilItFits(PathStep& step, PathStep& parent, bool appended);
  size_t splitPoint(const FlatIndexPage& page, bool appended) const;
  void splitRoot(bool appended);

  PageStore& store_;
  uint32_t root_;
  uint32_t tdef_;
  IndexPageListener listener_;
  // A copy of an index page read for a change and the view of that copy.
  // A page whose bytes still equal the copy (in the bytes the view reads)
  // is not read again: comparing costs less than finding every entry's
  // end. Changes made in place go to
  // the copy (and its view) first, then to the store, so copy and store
  // stay equal.
  struct ViewedPage {
    uint32_t number = 0;  // 0: holds no page
    std::vector<uint8_t> image;
    IndexPageView view;
    uint64_t lastUse = 0;
  };
  // The viewed copy of page `number`, whose bytes are now `bytes`; reads
  // it again into the least recently used slot when the copy differs.
  ViewedPage& viewPage(uint32_t number, std::span<const uint8_t> bytes);

  // Buffers for changes: the path of the last descent, copies of the pages
  // read last (the path's among them) and the path's leaf, a view for
  // other pages, a page being split off, the page image being written, a
  // key. They go back to a per-thread pool when the tree goes, for the next
  // tree to take grown, with the copies: inserts into the same few pages
  // in turn (one rightmost leaf per index) find them there.
  static constexpr size_t kViewedPages = 8;
  struct Scratch {
    std::vector<PathStep> path;
    std::array<ViewedPage, kViewedPages> viewed;
    uint64_t uses = 0;
    ViewedPage* leaf = nullptr;
    IndexPageView view;
    FlatIndexPage spare;
    std::vector<uint8_t> image;
    std::vector<uint8_t> key;
  };
  struct ReturnScratch {
    void operator()(Scratch* scratch) const;
  };
  static std::vector<std::unique_ptr<Scratch>>& idleScratch();
  std::unique_ptr<Scratch, ReturnScratch> scratch_;
};

// BTree::walk shared out between threads, for a large tree. The top of the
// tree is read first, down to the level that spreads into enough subtrees;
// the subtrees, cut into runs of neighbours (the parts), are then walked at
// the same time, each part through a store of its own; last, finish()
// checks what joins the parts as walk does: that no page is reached twice,
// the leaves past the nodes' reach, the leaves' links. Each part hands its
// entries in tree order to a visitor of its own, and the parts in turn
// hand out what walk does. A tree walk() finds sound comes through with
// the same entries; a faulty one raises Error(3049), though not always for
// the fault walk() meets first, and parts may have handed out entries
// walk() would not have reached: a caller that reports the fault walks
// again with walk() for that one.
class BTree::SharedWalk {
 public:
  // Reads the top of `tree` through its store, to cut it into up to
  // `parts` parts. Raises as walk() does for a fault met there.
  SharedWalk(const BTree& tree, size_t parts);
  ~SharedWalk();

  // At least one; one for a tree that is a single leaf.
  size_t parts() const;
  // Walks part `k` through `store`, which holds the pages the tree's store
  // holds. Different parts may be walked at the same time, each once.
  void walkPart(size_t k, PageStore& store, const EntryVisitor& visit);
  // Once every part has been walked without raising: checks what joins
  // them, through the tree's store, handing the entries of leaves past the
  // nodes' reach (they follow the last part's) to `visitLast`.
  void finish(const EntryVisitor& visitLast);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace jet
