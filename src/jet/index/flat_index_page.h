// An index page decoded into one flat buffer, for the B-tree's hot paths.
//
// Every entry's full bytes (the shared prefix restored: key, row pointer and,
// on a node, the child page) lie end to end in one byte buffer, with the end
// offsets beside it. Searching, inserting and removing entries work in these
// two buffers, so once they have grown to a page's size nothing allocates,
// and the page is encoded again in one pass. The on-page format is the one
// index_page.h describes; decodeIndexPage and encodeIndexPage go through
// this class.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/database.h"

namespace jet {

// Orders (key, row) pairs as index entries are ordered: key bytes, then
// row page, then row number.
int compareIndexEntries(std::span<const uint8_t> keyA, RowId rowA,
                        std::span<const uint8_t> keyB, RowId rowB);

// Where an index page header keeps its sibling and tail links, for patching
// one link in place without decoding the page.
struct IndexPageLinks {
  size_t prevPage;
  size_t nextPage;
  size_t tailPage;
};
const IndexPageLinks& indexPageLinks(Format format);

// The header fields of an index page.
struct IndexPageHeader {
  bool leaf = true;
  uint32_t tdefPage = 0;
  uint32_t prevPage = 0;
  uint32_t nextPage = 0;
  uint32_t tailPage = 0;
  uint8_t level = 0;  // 0 on a leaf, one more than its children on a node
  // Bytes every entry after the first shares with the first. Decoding gives
  // the stored length; when encoding, nullopt uses the longest common prefix
  // on a leaf and none on a node (Access writes nodes uncompressed).
  std::optional<uint16_t> prefixLength;
};

// An index entry's key as it lies on an encoded page: the bytes it shares
// with the page's first entry (`head`), then its own (`tail`).
struct IndexKeyParts {
  std::span<const uint8_t> head;
  std::span<const uint8_t> tail;

  size_t size() const { return head.size() + tail.size(); }
  // Byte order, a proper prefix first, as compareIndexEntries orders keys.
  int compare(std::span<const uint8_t> other) const;
  bool startsWith(std::span<const uint8_t> other) const;
  // Replaces `out` with the whole key.
  void copyTo(std::vector<uint8_t>& out) const;
};

// Reads an encoded index page where it lies: header fields, where each
// entry starts and ends, and each entry's key and pointers, without
// restoring the shared prefix. For searching pages that do not change.
// The page bytes must stay put while the view is used.
class IndexPageView {
 public:
  // Views `page`, keeping buffer capacity. Raises Error(3049) as
  // FlatIndexPage::decode does.
  void read(Format format, std::span<const uint8_t> page);

  bool leaf() const { return leaf_; }
  uint32_t tdefPage() const { return tdefPage_; }
  uint32_t prevPage() const { return prevPage_; }
  uint32_t nextPage() const { return nextPage_; }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  IndexKeyParts key(size_t i) const;
  RowId row(size_t i) const;
  uint32_t child(size_t i) const;  // node pages only
  // The page bytes the view reads: header, bitmap and entries. Another
  // page equal to this one in these bytes reads the same.
  size_t readBytes() const { return ends_.empty() ? first_ : ends_.back(); }

  // The first entry not ordered before (key, row); size() when none.
  size_t lowerBound(std::span<const uint8_t> key, RowId row) const;
  // Changes to the viewed page made where it lies: `page` is the viewed
  // page, writable. Each gives exactly the bytes FlatIndexPage::encode
  // writes for the changed entries with the prefix it chooses itself, and
  // keeps this view valid. Each returns false, changing nothing, when the
  // change would alter the first entry or the shared prefix, would not fit,
  // or the page is not as encode writes it (a page Access wrote); the
  // caller then decodes the page and encodes it again.
  //
  // Adds (key, row) before leaf entry `at` (at == size() appends).
  bool insertInPlace(std::span<uint8_t> page, size_t at, std::span<const uint8_t> key, RowId row);
  // Removes leaf entry `at`.
  bool eraseInPlace(std::span<uint8_t> page, size_t at);
  // Replaces node entry `at`; the caller sets the tail page, which encode
  // takes from the last child.
  bool replaceInPlace(std::span<uint8_t> page, size_t at, std::span<const uint8_t> key, RowId row,
                      uint32_t child);

 private:
  size_t start(size_t i) const { return i == 0 ? first_ : ends_[i - 1]; }
  // Whether the header holds what encode writes, with no prefix above what
  // encode would share and every later entry keeping a byte of its own.
  // Found once per page read: changes made in place keep it so.
  bool writtenAsEncoded();
  bool checkWrittenAsEncoded() const;
  // Whether leaf entry i (i >= 1) stops the shared prefix from growing: it
  // keeps a single byte of its own, or differs from the first entry right
  // after the prefix.
  bool limitsPrefix(size_t i) const;
  // Moves the entry bytes from page offset `from` to the end by `shift`,
  // zeroing what they leave.
  void moveBytes(std::span<uint8_t> page, size_t from, std::ptrdiff_t shift) const;
  // Moves the ends from entry `changed` on by `shift`, then writes the
  // bitmap from there and the free space; `oldEnd` is where the entries
  // ended before the change.
  void markEnds(std::span<uint8_t> page, size_t changed, std::ptrdiff_t shift, size_t oldEnd);

  Format format_ = Format::Jet4;
  // Entry i's byte `at`, counted from the start of its whole bytes.
  uint8_t byteAt(size_t i, size_t at) const;
  uint32_t readBigEndian(size_t i, size_t at, size_t length) const;
  size_t keyLength(size_t i) const;

  std::span<const uint8_t> page_;
  bool leaf_ = true;
  uint32_t tdefPage_ = 0;
  uint32_t prevPage_ = 0;
  uint32_t nextPage_ = 0;
  size_t prefix_ = 0;
  size_t first_ = 0;
  size_t pointers_ = 0;
  std::vector<uint16_t> ends_;  // page offsets
  std::vector<uint8_t> entry_;  // an entry being added, whole
  std::optional<bool> writtenAsEncoded_;
};

// Reads an encoded index page where it lies for one search, or one pass
// on from a position, without finding where every entry ends first: it
// counts the bitmap's set bits per 64-bit word (under sixty words) and
// finds an entry's end from those counts when the entry is asked for. A
// descent that compares a dozen of a leaf's five hundred entries then
// pays for a dozen. Each entry is checked as IndexPageView::read checks
// them all (inside the page, long enough for its pointers) when it is
// read. The page bytes must stay put while the search is used.
class IndexPageSearch {
 public:
  // Raises Error(3049) when the page is not an index page, its last entry
  // runs past its end, or the shared prefix is longer than the first entry.
  void read(Format format, std::span<const uint8_t> page);

  bool leaf() const { return leaf_; }
  uint32_t nextPage() const { return nextPage_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  IndexKeyParts key(size_t i) const;
  RowId row(size_t i) const;
  uint32_t child(size_t i) const;  // node pages only

  // The first entry whose key `below` rejects; REQUIRES: `below` holds for
  // a (possibly empty) run of leading keys and for no later key.
  template <typename Below>
  size_t firstKeyNot(Below below) const {
    // First among the entries that end first in a bitmap word (whose ends
    // need no counting within the word), then entry by entry in the few
    // between two of them.
    size_t low = 0, high = count_;
    size_t lowWord = 0, highWord = words_;
    while (lowWord < highWord) {
      const size_t word = lowWord + (highWord - lowWord) / 2;
      const size_t entry = before_[word];
      if (entry >= high) {
        highWord = word;
      } else if (below(key(entry))) {
        low = entry + 1;
        lowWord = word + 1;
      } else {
        high = entry;
        highWord = word;
      }
    }
    while (low < high && below(key(low))) ++low;
    return low;
  }

 private:
  // Page offsets where entry i starts and ends; the last entry found is
  // kept, so that reading entries in turn finds each end from the one
  // before.
  struct Bounds {
    size_t index = SIZE_MAX;
    size_t start = 0;
    size_t end = 0;
  };
  const Bounds& bounds(size_t i) const;
  // Page offset where entry i ends: the (i + 1)-th set bit of the bitmap.
  size_t endOf(size_t i) const;
  // Page offset of the first set bit after offset `end` (an entry's end).
  size_t nextEnd(size_t end) const;
  size_t keyLength(const Bounds& b) const;
  uint8_t byteAt(const Bounds& b, size_t at) const;
  uint32_t readBigEndian(const Bounds& b, size_t at, size_t length) const;

  static constexpr size_t kMaskWords = 64;
  std::span<const uint8_t> page_;
  bool leaf_ = true;
  uint32_t nextPage_ = 0;
  size_t prefix_ = 0;
  size_t first_ = 0;
  size_t pointers_ = 0;
  size_t words_ = 0;
  size_t count_ = 0;
  std::array<uint64_t, kMaskWords> mask_{};  // the bitmap, first byte in the low bits
  std::array<uint16_t, kMaskWords + 1> before_{};  // set bits in the words before word w
  mutable Bounds last_;
};

class FlatIndexPage : public IndexPageHeader {
 public:
  // Replaces header and entries with the page's, keeping buffer capacity.
  // Raises Error(3049) when the page is not an index page or an entry runs
  // outside it.
  void decode(Format format, std::span<const uint8_t> page);
  // An empty leaf with zero header fields.
  void clear();

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Entry i as stored without prefix compression: key, row pointer, child.
  std::span<const uint8_t> entryBytes(size_t i) const;
  std::span<const uint8_t> key(size_t i) const;
  RowId row(size_t i) const;
  uint32_t child(size_t i) const;  // node pages only

  // The first entry not ordered before (key, row); size() when none.
  size_t lowerBound(std::span<const uint8_t> key, RowId row) const;
  // Inserts an entry before entry `at` (at == size() appends). `child` is
  // stored on node pages only.
  void insert(size_t at, std::span<const uint8_t> key, RowId row, uint32_t child = 0);
  // Replaces entry `at`.
  void replace(size_t at, std::span<const uint8_t> key, RowId row, uint32_t child = 0);
  void erase(size_t at);
  // Moves the entries from `from` on to the end of `to`, which must be of
  // the same kind (leaf or node).
  void moveTailTo(size_t from, FlatIndexPage& to);
  // Moves all entries to `to`, replacing its entries; this page keeps its
  // header and is left without entries.
  void moveEntriesTo(FlatIndexPage& to);

  // Bytes the first `count` entries take without prefix compression.
  size_t rawSize(size_t count) const { return begin(count); }
  // Bytes the first `count` entries take on a page, with the prefix their
  // encoding would share (monotone in `count`).
  size_t encodedSize(size_t count) const;
  size_t encodedSize() const { return encodedSize(size()); }
  // The largest total encodedSize() that fits one page.
  static size_t capacity(Format format);

  // Writes the full page image into `out` (resized to the page size).
  // False, leaving `out` unspecified, when the entries do not fit.
  bool encode(Format format, std::vector<uint8_t>& out) const;

 private:
  size_t pointerBytes() const;
  size_t begin(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  // The prefix an encoding of the first `count` entries stores.
  size_t sharedPrefix(size_t count) const;
  void place(size_t at, size_t oldLength, std::span<const uint8_t> key, RowId row, uint32_t child);

  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> ends_;
};

}  // namespace jet
