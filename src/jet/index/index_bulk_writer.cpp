#include "jet/index/index_bulk_writer.h"

#include <algorithm>

#include "jet/error.h"

namespace jet {
namespace {

// An entry as a page stores it before prefix compression: key, row pointer
// (3-byte page big-endian, 1-byte row), and on a node the child page
// (4 bytes big-endian).
void entryBytes(const IndexEntry& e, bool leaf, std::vector<uint8_t>& out) {
  out.assign(e.key.begin(), e.key.end());
  out.push_back(static_cast<uint8_t>(e.row.page >> 16));
  out.push_back(static_cast<uint8_t>(e.row.page >> 8));
  out.push_back(static_cast<uint8_t>(e.row.page));
  out.push_back(static_cast<uint8_t>(e.row.row));
  if (leaf) return;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(e.child >> shift));
}

size_t pointerBytes(bool leaf) { return leaf ? 4 : 8; }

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
      capacity_(entryCapacity(store.format())) {
  levels_.emplace_back();
}

void IndexBulkWriter::add(std::span<const uint8_t> key, RowId row) {
  ++entries_;
  addAt(0, IndexEntry{{key.begin(), key.end()}, row, 0}, 0);
}

// A leaf stores every entry after the first without the bytes all of them
// share with the first (up to one byte less than the shortest); Access
// writes nodes uncompressed. The page's size is then the entries' bytes
// less that prefix once per entry after the first.
bool IndexBulkWriter::tryAppend(Level& level, IndexEntry& entry) {
  IndexPage& page = level.page;
  const size_t length = entry.key.size() + pointerBytes(page.leaf);
  if (page.entries.empty()) {
    if (page.leaf) entryBytes(entry, true, level.first);
    level.entryBytes = length;
    level.sharedPrefix = page.leaf ? kMaxPrefix : 0;
    page.entries.push_back(std::move(entry));
    return true;
  }
  size_t prefix = 0;
  if (page.leaf) {
    entryBytes(entry, true, scratch_);
    const size_t common = static_cast<size_t>(
        std::mismatch(level.first.begin(), level.first.end(), scratch_.begin(), scratch_.end()).first -
        level.first.begin());
    prefix = std::min({level.sharedPrefix, common, length - 1});
  }
  if (level.entryBytes + length - prefix * page.entries.size() > capacity_) return false;
  level.entryBytes += length;
  level.sharedPrefix = prefix;
  page.entries.push_back(std::move(entry));
  return true;
}

void IndexBulkWriter::addAt(size_t level, IndexEntry entry, uint32_t tailLeaf) {
  if (levels_.size() == level) {
    levels_.emplace_back();
    levels_.back().page.leaf = false;
  }
  while (!tryAppend(levels_[level], entry)) writeOut(level, allocatePage());
  levels_[level].tailLeaf = tailLeaf;
}

void IndexBulkWriter::writeOut(size_t level, uint32_t next) {
  Level& current = levels_[level];
  if (current.number == 0) current.number = allocatePage();
  IndexPage& page = current.page;
  // The running size follows the encoder's rule for the shared prefix;
  // should the encoder ever store less, the last entries move on to the
  // next page. (Nodes have no prefix, so only leaves, without tail links,
  // can carry entries.)
  std::vector<IndexEntry> carried;
  while (page.entries.size() > 1 && encodedEntriesSize(page) > capacity_) {
    carried.insert(carried.begin(), std::move(page.entries.back()));
    page.entries.pop_back();
  }
  if (!carried.empty() && next == 0) next = allocatePage();
  page.tdefPage = tdef_;
  page.level = static_cast<uint8_t>(level);
  page.prevPage = current.previous;
  page.nextPage = next;
  page.tailPage = page.leaf ? 0 : current.tailLeaf;
  writePage(current.number, page);

  IndexEntry link = page.entries.back();
  link.child = current.number;
  const uint32_t leafBelow = page.leaf ? current.number : current.tailLeaf;
  current.previous = current.number;
  current.number = next;
  page.entries.clear();
  for (IndexEntry& e : carried) tryAppend(current, e);
  addAt(level + 1, std::move(link), leafBelow);
}

void IndexBulkWriter::finish() {
  for (size_t level = 0;; ++level) {
    if (level + 1 == levels_.size()) {
      // The top level never overflowed: its one page is the root.
      IndexPage& top = levels_[level].page;
      top.tdefPage = tdef_;
      top.level = static_cast<uint8_t>(level);
      top.prevPage = top.nextPage = 0;
      top.tailPage = top.leaf || top.entries.empty() ? 0 : levels_[level].tailLeaf;
      writePage(root_, top);
      return;
    }
    do writeOut(level, 0);
    while (!levels_[level].page.entries.empty());
  }
}

uint32_t IndexBulkWriter::allocatePage() {
  const uint32_t page = store_.allocate();
  if (listener_.added) listener_.added(page);
  return page;
}

void IndexBulkWriter::writePage(uint32_t number, const IndexPage& page) {
  std::optional<std::vector<uint8_t>> image = encodeIndexPage(store_.format(), page);
  if (!image) throw Error(err::kDatabaseCorrupt, "An index entry is too long for an index page.");
  store_.write(number, *image);
}

}  // namespace jet
