#include "jet/index/index_bulk_writer.h"

#include <algorithm>

#include "jet/error.h"

namespace jet {
namespace {

// The shared prefix length has one byte on Jet3 pages; Jet4 pages share no
// more either.
constexpr size_t kMaxPrefix = 0xFF;

}  // namespace

IndexBulkWriter::IndexBulkWriter(PageStore& store, uint32_t rootPage, uint32_t tdefPage,
                                 IndexPageListener listener)
    : store_(store),
      root_(rootPage),
      tdef_(tdefPage),
      listener_(std::move(listener)),
      capacity_(FlatIndexPage::capacity(store.format())) {
  levels_.emplace_back();
}

void IndexBulkWriter::add(std::span<const uint8_t> key, RowId row) {
  ++entries_;
  addAt(0, key, row, 0, 0);
}

// A leaf stores every entry after the first without the bytes all of them
// share with the first (up to one byte less than the shortest); Access
// writes nodes uncompressed. The page's size is then the entries' bytes
// less that prefix once per entry after the first.
bool IndexBulkWriter::tryAppend(Level& level, std::span<const uint8_t> key, RowId row, uint32_t child) {
  FlatIndexPage& page = level.page;
  page.insert(page.size(), key, row, child);
  const size_t count = page.size();
  if (count == 1) {
    level.sharedPrefix = page.leaf ? kMaxPrefix : 0;
    return true;
  }
  size_t prefix = 0;
  if (page.leaf) {
    const std::span<const uint8_t> first = page.entryBytes(0);
    const std::span<const uint8_t> added = page.entryBytes(count - 1);
    const auto common =
        static_cast<size_t>(std::mismatch(first.begin(), first.end(), added.begin(), added.end()).first - first.begin());
    prefix = std::min({level.sharedPrefix, common, added.size() - 1});
  }
  if (page.rawSize(count) - prefix * (count - 1) > capacity_) {
    page.erase(count - 1);
    return false;
  }
  level.sharedPrefix = prefix;
  return true;
}

void IndexBulkWriter::addAt(size_t level, std::span<const uint8_t> key, RowId row, uint32_t child,
                            uint32_t tailLeaf) {
  if (levels_.size() == level) {
    levels_.emplace_back();
    levels_.back().page.leaf = false;
  }
  while (!tryAppend(levels_[level], key, row, child)) writeOut(level, allocatePage());
  levels_[level].tailLeaf = tailLeaf;
}

void IndexBulkWriter::writeOut(size_t level, uint32_t next) {
  Level& current = levels_[level];
  if (current.number == 0) current.number = allocatePage();
  FlatIndexPage& page = current.page;
  // The running size follows the encoder's rule for the shared prefix;
  // should the encoder ever store less, the last entries move on to the
  // next page. (Nodes have no prefix, so only leaves, without tail links,
  // can carry entries.)
  size_t kept = page.size();
  while (kept > 1 && page.encodedSize(kept) > capacity_) --kept;
  FlatIndexPage carried;
  carried.leaf = page.leaf;
  if (kept < page.size()) {
    page.moveTailTo(kept, carried);
    if (next == 0) next = allocatePage();
  }
  page.tdefPage = tdef_;
  page.level = static_cast<uint8_t>(level);
  page.prevPage = current.previous;
  page.nextPage = next;
  page.tailPage = page.leaf ? 0 : current.tailLeaf;
  writePage(current.number, page);

  // The page's last entry goes up, naming the page as its child; it is
  // copied out, as adding it may add a level and move this one.
  const std::span<const uint8_t> lastKey = page.key(page.size() - 1);
  const std::vector<uint8_t> linkKey(lastKey.begin(), lastKey.end());
  const RowId linkRow = page.row(page.size() - 1);
  const uint32_t child = current.number;
  const uint32_t leafBelow = page.leaf ? current.number : current.tailLeaf;
  current.previous = current.number;
  current.number = next;
  const bool leaf = page.leaf;
  page.clear();
  page.leaf = leaf;
  for (size_t i = 0; i < carried.size(); ++i) tryAppend(current, carried.key(i), carried.row(i), 0);
  addAt(level + 1, linkKey, linkRow, child, leafBelow);
}

void IndexBulkWriter::finish() {
  for (size_t level = 0;; ++level) {
    if (level + 1 == levels_.size()) {
      // The top level never overflowed: its one page is the root.
      Level& top = levels_[level];
      top.page.tdefPage = tdef_;
      top.page.level = static_cast<uint8_t>(level);
      top.page.prevPage = top.page.nextPage = 0;
      top.page.tailPage = top.page.leaf || top.page.empty() ? 0 : top.tailLeaf;
      writePage(root_, top.page);
      return;
    }
    do writeOut(level, 0);
    while (!levels_[level].page.empty());
  }
}

uint32_t IndexBulkWriter::allocatePage() {
  const uint32_t page = store_.allocate();
  if (listener_.added) listener_.added(page);
  return page;
}

void IndexBulkWriter::writePage(uint32_t number, const FlatIndexPage& page) {
  if (!page.encode(store_.format(), image_)) throw Error(err::kDatabaseCorrupt, "An index entry is too long for an index page.");
  store_.write(number, image_);
}

}  // namespace jet
