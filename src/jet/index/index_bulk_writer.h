// Writing a whole B-tree at once from entries that arrive in key order.
//
// Leaves are filled to the brim left to right; each full leaf is written
// with its sibling links and its last entry goes up to the node level above,
// which fills and rises the same way. Only the page being filled on each
// level is held in memory, so the writer needs memory for one page per
// level however many entries pass through. The level that ends up with a
// single page becomes the root, at the root page number the caller gives
// (an index's root never moves).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/index/btree.h"
#include "jet/index/flat_index_page.h"
#include "jet/page_store.h"

namespace jet {

class IndexBulkWriter {
 public:
  // REQUIRES: `store` outlives the writer; `rootPage` is a page the caller
  // owns (overwritten by finish()), `tdefPage` the owning table's TDEF.
  // Every other page comes from store.allocate(), reported to `listener`.
  IndexBulkWriter(PageStore& store, uint32_t rootPage, uint32_t tdefPage, IndexPageListener listener = {});

  // Adds the next entry.
  // REQUIRES: (key, row) follows the previous entry in index order.
  void add(std::span<const uint8_t> key, RowId row);

  // Writes the pages still being filled and the root. Call once, last.
  void finish();

  size_t entryCount() const { return entries_; }

 private:
  // The page being filled on one level, with what is known of its
  // neighbours and the prefix its entries share so far. The entries lie in
  // one flat buffer, so that once it has grown to a page's size adding an
  // entry allocates nothing.
  struct Level {
    FlatIndexPage page;
    uint32_t number = 0;    // 0 until the page is known not to be the root
    uint32_t previous = 0;  // the level's page written last
    uint32_t tailLeaf = 0;  // node levels: rightmost leaf under the page
    size_t sharedPrefix = 0;  // bytes every entry after the first shares with it
  };

  void addAt(size_t level, std::span<const uint8_t> key, RowId row, uint32_t child, uint32_t tailLeaf);
  // Appends the entry when the page still encodes within a page with it;
  // false, leaving the page untouched, when it does not.
  bool tryAppend(Level& level, std::span<const uint8_t> key, RowId row, uint32_t child);
  // Writes the level's page as a non-root page followed by `next` (0 at the
  // end of the level; a page is allocated when entries must move on) and
  // sends its last entry up a level.
  void writeOut(size_t level, uint32_t next);
  uint32_t allocatePage();
  void writePage(uint32_t number, const FlatIndexPage& page);

  PageStore& store_;
  uint32_t root_;
  uint32_t tdef_;
  IndexPageListener listener_;
  size_t capacity_;
  std::vector<Level> levels_;
  std::vector<uint8_t> image_;  // the page being written
  size_t entries_ = 0;
};

}  // namespace jet
