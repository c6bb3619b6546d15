/*
 * Reads and writes Jet index pages, whose entries each hold key bytes, a row pointer and, on node
 * pages, a child page number, and whose entry ends are marked in a bitmap. Entries after the first
 * store only what follows a shared prefix taken from the first entry. IndexPageView lists every
 * entry end of a page it does not own and can insert, erase or replace an entry in place on a page
 * that looks as encode writes it. IndexPageSearch keeps the bitmap as words with running counts
 * and finds one entry's end only when a search asks for it. FlatIndexPage decodes the entries into
 * one buffer with the prefix restored, is edited there, and encode writes it back, choosing the
 * prefix afresh.
 */
#include "jet/index/flat_index_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "jet/bytes.h"
#include "jet/format.h"

namespace jet {
namespace {

// A row pointer is a 3-byte big-endian page and a 1-byte row; node entries add a 4-byte big-endian
// child page after it.
constexpr size_t kRowPointerSize = 4;
constexpr size_t kChildPointerSize = 4;
// The header field holds more on Jet4, but no page shares more than this.
constexpr size_t kMaxPrefix = 0xFF;
// Room for the entries of most pages, reserved once per page object.
constexpr size_t kTypicalEntries = 512;

// Offsets of header fields for one format; prefixLengthSize is the width in bytes of the prefix
// length field (1 on Jet3, 2 on Jet4).
struct PageHeader {
  size_t freeSpace;
  size_t tdefPage;
  IndexPageLinks links;
  size_t prefixLength;
  size_t prefixLengthSize;
  size_t level;
};

constexpr PageHeader kJet3Header{2, 4, {0x08, 0x0C, 0x10}, 0x14, 1, 0x15};
constexpr PageHeader kJet4Header{2, 4, {0x0C, 0x10, 0x14}, 0x18, 2, 0x1A};

const PageHeader& headerFor(Format format) {
  return format == Format::Jet3 ? kJet3Header : kJet4Header;
}

// memcmp is skipped when a side is empty, since an empty span may have no data pointer; on an
// equal common part the shorter sorts first, so {1,2} comes before {1,2,0}.
int compareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t common = std::min(a.size(), b.size());
  if (common != 0)
    if (const int c = std::memcmp(a.data(), b.data(), common)) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Copies `length` bytes where `room` bytes may be read at `from` and
// written at `to`. Entries and prefixes are mostly short: those go as one
// fixed-size copy, which the compiler inlines; the bytes copied past
// `length` are the caller's to overwrite or clear.
constexpr size_t kShortCopy = 16;
// With length 5 and room 40, sixteen bytes are copied and eleven stray bytes land past the entry;
// decode and encode rely on later writes or a final clear to cover them.
void copyBytes(uint8_t* to, const uint8_t* from, size_t length, size_t room) {
  if (length <= kShortCopy && room >= kShortCopy)
    std::memcpy(to, from, kShortCopy);
  else if (length != 0)
    std::memcpy(to, from, length);
}

// Rows order by page, then by row within the page: the tie-break for equal keys.
int compareRows(RowId a, RowId b) {
  if (a.page != b.page) return a.page < b.page ? -1 : 1;
  if (a.row != b.row) return a.row < b.row ? -1 : 1;
  return 0;
}

size_t commonPrefix(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Appends to `ends` the page offset where each entry ends: each set bit of
// the bitmap ends the entry that started at the last one.
template <typename Offset>
void readEntryEnds(const Layout& layout, std::span<const uint8_t> page, std::vector<Offset>& ends) {
  // The bitmap lies between indexEntryMask and indexFirstEntry; bit k of bitmap byte b stands for
  // page offset indexFirstEntry + 8 * b + k.
  const size_t maskBytes = layout.indexFirstEntry - layout.indexEntryMask;
  for (size_t byte = 0; byte < maskBytes; byte += 8) {
    uint64_t bits = 0;  // eight bitmap bytes, the first in the low bits
    // The 8-byte load gives the same value as the byte loop only on little-endian machines with a
    // full word left; the last, partial chunk always goes byte by byte.
    if (std::endian::native == std::endian::little && byte + 8 <= maskBytes)
      std::memcpy(&bits, page.data() + layout.indexEntryMask + byte, 8);
    else
      for (size_t k = 0; k < 8 && byte + k < maskBytes; ++k)
        bits |= uint64_t{page[layout.indexEntryMask + byte + k]} << (8 * k);
    // Clearing the lowest set bit each turn yields the ends in ascending order: bits 0b1010 in
    // bitmap byte 0 give ends at first entry + 1 and + 3.
    for (; bits != 0; bits &= bits - 1)
      ends.push_back(static_cast<Offset>(layout.indexFirstEntry + byte * 8 +
                                         static_cast<size_t>(std::countr_zero(bits))));
  }
}

// Any size other than the format's page size, or a type byte other than leaf or node, raises a
// corruption error before any field is read.
void checkIndexPageType(Format format, std::span<const uint8_t> page) {
  if (page.size() != layoutFor(format).pageSize) throwCorrupt("an index page has the wrong size");
  const uint8_t type = page[0];
  if (type != page_type::kIndexLeaf && type != page_type::kIndexNode)
    throwCorrupt("page type " + std::to_string(type) + " where an index page was expected");
}

// Writes an entry's whole bytes at `p`: key, row pointer (3-byte page
// big-endian, 1-byte row) and, when `withChild`, the child page
// (big-endian). Returns the end.
uint8_t* writeEntry(uint8_t* p, std::span<const uint8_t> key, RowId row, bool withChild, uint32_t child) {
  if (!key.empty()) std::memcpy(p, key.data(), key.size());
  p += key.size();
  *p++ = static_cast<uint8_t>(row.page >> 16);
  *p++ = static_cast<uint8_t>(row.page >> 8);
  *p++ = static_cast<uint8_t>(row.page);
  *p++ = static_cast<uint8_t>(row.row);
  // The child number is written big-endian, high byte first, as child() reads it back.
  if (withChild)
    for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(child >> shift);
  return p;
}

// Multiplying per-byte counts by this constant sums them all into the top byte.
constexpr uint64_t kEveryByte = 0x0101010101010101;

// The set bits in each byte of `x`, one count per byte.
uint64_t bitsPerByte(uint64_t x) {
  // A population count done per byte: pairs, then nibbles, then bytes hold their own bit counts,
  // none above 8.
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
}

// Set bits of `x`, counted inline: for processors without a popcount
// instruction std::popcount becomes a library call.
unsigned countBits(uint64_t x) { return static_cast<unsigned>((bitsPerByte(x) * kEveryByte) >> 56); }

// Position of the set bit of `x` that has `rank` set bits below it.
// REQUIRES: x has more than `rank` set bits.
size_t selectBit(uint64_t x, size_t rank) {
  // Byte k of `upTo` counts the set bits of bytes 0 to k; the bytes whose
  // count is at most `rank` lie below the byte holding the bit.
  const uint64_t upTo = bitsPerByte(x) * kEveryByte;
  // Each byte of rank + 128 minus the running count keeps its top bit only while that running
  // count is at most rank; counts stay at or below 64, so no byte borrows from its neighbour.
  const uint64_t atMost = ((rank * kEveryByte) | (kEveryByte << 7)) - upTo;
  // Summing those top bits gives the index of the byte holding the bit. For x = 0x0301 and rank 1
  // the running counts are 1, 3, so byte 1 is chosen, below is 1 and bit 0 of byte 1 gives
  // position 8.
  const size_t byte = (((atMost >> 7) & kEveryByte) * kEveryByte) >> 56;
  const size_t below = byte == 0 ? 0 : (upTo >> (8 * (byte - 1))) & 0xFF;
  unsigned bits = static_cast<unsigned>(x >> (8 * byte)) & 0xFF;
  // Clears the set bits of that byte that come before the wanted one, rank minus below of them.
  for (size_t skip = rank - below; skip > 0; --skip) bits &= bits - 1;
  return 8 * byte + static_cast<size_t>(std::countr_zero(bits));
}

size_t readPrefixLength(const PageHeader& h, std::span<const uint8_t> page) {
  return h.prefixLengthSize == 1 ? readU8(page, h.prefixLength) : readU16(page, h.prefixLength);
}

}  // namespace

// Compares the key, split into a head and a tail, with `other`: head first, then a key longer than
// an equal `other` sorts after it, then the tail against what follows the head in `other`.
int IndexKeyParts::compare(std::span<const uint8_t> other) const {
  const size_t inHead = std::min(head.size(), other.size());
  if (inHead != 0)
    if (const int c = std::memcmp(head.data(), other.data(), inHead)) return c < 0 ? -1 : 1;
  if (head.size() > other.size()) return 1;
  return compareBytes(tail, other.subspan(head.size()));
}

// A key shorter than `other` cannot start with it; otherwise both halves are checked against the
// matching bytes of `other`.
bool IndexKeyParts::startsWith(std::span<const uint8_t> other) const {
  if (other.size() > size()) return false;
  const size_t inHead = std::min(head.size(), other.size());
  if (inHead != 0 && std::memcmp(head.data(), other.data(), inHead) != 0) return false;
  const size_t inTail = other.size() - inHead;
  return inTail == 0 || std::memcmp(tail.data(), other.data() + inHead, inTail) == 0;
}

void IndexKeyParts::copyTo(std::vector<uint8_t>& out) const {
  out.assign(head.begin(), head.end());
  out.insert(out.end(), tail.begin(), tail.end());
}

// The view keeps a span over `page` and does not copy it, so the page's bytes must stay put and
// unchanged, except through the in-place edits below, while the view is in use.
void IndexPageView::read(Format format, std::span<const uint8_t> page) {
  const Layout& layout = layoutFor(format);
  const PageHeader& h = headerFor(format);
  checkIndexPageType(format, page);
  page_ = page;
  format_ = format;
  leaf_ = page[0] == page_type::kIndexLeaf;
  tdefPage_ = readU32(page, h.tdefPage);
  prevPage_ = readU32(page, h.links.prevPage);
  nextPage_ = readU32(page, h.links.nextPage);
  prefix_ = readPrefixLength(h, page);
  first_ = layout.indexFirstEntry;
  pointers_ = kRowPointerSize + (leaf_ ? 0 : kChildPointerSize);
  // The cached answer belongs to the previous page and is worked out again on first use.
  writtenAsEncoded_.reset();
  ends_.clear();
  readEntryEnds(layout, page, ends_);
  if (ends_.empty()) return;
  if (ends_.back() > page.size()) throwCorrupt("an index entry runs past the end of its page");
  if (prefix_ > size_t{ends_[0]} - first_)
    throwCorrupt("an index page's shared prefix is longer than its first entry");
  // Each entry, with the prefix counted back in for entries after the first, must hold its
  // pointers and at least one key byte.
  for (size_t i = 0; i < ends_.size(); ++i)
    if (ends_[i] - start(i) + (i == 0 ? 0 : prefix_) < pointers_ + 1)
      throwCorrupt("an index entry is too short");
}

size_t IndexPageView::keyLength(size_t i) const {
  return ends_[i] - start(i) + (i == 0 ? 0 : prefix_) - pointers_;
}

IndexKeyParts IndexPageView::key(size_t i) const {
  const size_t length = keyLength(i);
  // When a key is shorter than the prefix, which can reach into the row pointer bytes, the whole
  // key lies in the head and the tail is empty.
  if (i == 0) return {page_.subspan(first_, length), {}};
  const size_t shared = std::min(prefix_, length);
  return {page_.subspan(first_, shared), page_.subspan(start(i), length - shared)};
}

// Bytes below the prefix length come from entry 0's start; later bytes come from the entry's
// stored bytes, moved back by the prefix it left out.
uint8_t IndexPageView::byteAt(size_t i, size_t at) const {
  if (i != 0 && at < prefix_) return page_[first_ + at];
  return page_[start(i) + at - (i == 0 ? 0 : prefix_)];
}

uint32_t IndexPageView::readBigEndian(size_t i, size_t at, size_t length) const {
  uint32_t value = 0;
  for (size_t k = 0; k < length; ++k) value = (value << 8) | byteAt(i, at + k);
  return value;
}

// The pointer is read through byteAt because part of it may lie in the shared prefix.
RowId IndexPageView::row(size_t i) const {
  const size_t at = keyLength(i);
  return RowId{readBigEndian(i, at, 3), byteAt(i, at + 3)};
}

uint32_t IndexPageView::child(size_t i) const { return readBigEndian(i, keyLength(i) + kRowPointerSize, 4); }

// Only the first and last entries are checked here; every other entry's length is checked when
// bounds first reaches it.
void IndexPageSearch::read(Format format, std::span<const uint8_t> page) {
  const Layout& layout = layoutFor(format);
  const PageHeader& h = headerFor(format);
  checkIndexPageType(format, page);
  page_ = page;
  leaf_ = page[0] == page_type::kIndexLeaf;
  nextPage_ = readU32(page, h.links.nextPage);
  prefix_ = readPrefixLength(h, page);
  first_ = layout.indexFirstEntry;
  pointers_ = kRowPointerSize + (leaf_ ? 0 : kChildPointerSize);
  const size_t maskBytes = layout.indexFirstEntry - layout.indexEntryMask;
  words_ = (maskBytes + 7) / 8;
  // The last word is cleared first because the copy may fill only part of it, and bits left from
  // an earlier page would stand for entries that do not exist.
  mask_[words_ - 1] = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(mask_.data(), page.data() + layout.indexEntryMask, maskBytes);
  } else {
    mask_.fill(0);
    for (size_t byte = 0; byte < maskBytes; ++byte)
      mask_[byte / 8] |= uint64_t{page[layout.indexEntryMask + byte]} << (8 * (byte % 8));
  }
  // before_[w + 1] counts the entry ends in words 0 to w; count_ is the number of entries.
  for (size_t w = 0; w < words_; ++w)
    before_[w + 1] = static_cast<uint16_t>(before_[w] + countBits(mask_[w]));
  count_ = before_[words_];
  last_ = Bounds{};
  if (count_ == 0) return;
  if (endOf(count_ - 1) > page.size()) throwCorrupt("an index entry runs past the end of its page");
  if (prefix_ > endOf(0) - first_) throwCorrupt("an index page's shared prefix is longer than its first entry");
}

// With 100 entries over 4 words, entry 50 starts the search at word 2 and steps down or up until
// that word's counts enclose 50.
size_t IndexPageSearch::endOf(size_t i) const {
  // Entries spread over the bitmap about evenly: start at the word the
  // share of entries before i points to and step to the one holding it.
  size_t word = std::min(words_ - 1, i * words_ / count_);
  while (before_[word] > i) --word;
  while (before_[word + 1] <= i) ++word;
  const uint64_t bits = mask_[word];
  size_t bit;
  // The first and last end in a word need only one bit scan; any other takes selectBit.
  if (i == before_[word]) bit = static_cast<size_t>(std::countr_zero(bits));
  else if (i + 1 == before_[word + 1]) bit = 63 - static_cast<size_t>(std::countl_zero(bits));
  else bit = selectBit(bits, i - before_[word]);
  return first_ + word * 64 + bit;
}

// Finds the first set bit after `end`, for stepping to the following entry; a bitmap with no later
// bit raises a corruption error.
size_t IndexPageSearch::nextEnd(size_t end) const {
  const size_t bit = end - first_ + 1;
  size_t word = bit / 64;
  uint64_t bits = word < words_ ? mask_[word] & (~uint64_t{0} << (bit % 64)) : 0;
  while (bits == 0) {
    if (++word >= words_) throwCorrupt("an index page's bitmap ends before its entries");
    bits = mask_[word];
  }
  return first_ + word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

// Only the last bounds computed are kept, so the returned reference changes on the next call;
// reading entries in turn costs one bit scan each.
const IndexPageSearch::Bounds& IndexPageSearch::bounds(size_t i) const {
  if (i == last_.index) return last_;
  Bounds b;
  b.index = i;
  if (last_.index != SIZE_MAX && i == last_.index + 1) {
    b.start = last_.end;
    b.end = nextEnd(last_.end);
  } else {
    b.start = i == 0 ? first_ : endOf(i - 1);
    b.end = endOf(i);
  }
  // An entry must hold its pointers and at least one key byte, counting the prefix for entries
  // after the first.
  if (b.end - b.start + (i == 0 ? 0 : prefix_) < pointers_ + 1) throwCorrupt("an index entry is too short");
  last_ = b;
  return last_;
}

size_t IndexPageSearch::keyLength(const Bounds& b) const {
  return b.end - b.start + (b.index == 0 ? 0 : prefix_) - pointers_;
}

IndexKeyParts IndexPageSearch::key(size_t i) const {
  const Bounds& b = bounds(i);
  const size_t length = keyLength(b);
  if (i == 0) return {page_.subspan(first_, length), {}};
  const size_t shared = std::min(prefix_, length);
  return {page_.subspan(first_, shared), page_.subspan(b.start, length - shared)};
}

uint8_t IndexPageSearch::byteAt(const Bounds& b, size_t at) const {
  if (b.index != 0 && at < prefix_) return page_[first_ + at];
  return page_[b.start + at - (b.index == 0 ? 0 : prefix_)];
}

uint32_t IndexPageSearch::readBigEndian(const Bounds& b, size_t at, size_t length) const {
  uint32_t value = 0;
  for (size_t k = 0; k < length; ++k) value = (value << 8) | byteAt(b, at + k);
  return value;
}

RowId IndexPageSearch::row(size_t i) const {
  const Bounds& b = bounds(i);
  const size_t at = keyLength(b);
  return RowId{readBigEndian(b, at, 3), byteAt(b, at + 3)};
}

uint32_t IndexPageSearch::child(size_t i) const {
  const Bounds& b = bounds(i);
  return readBigEndian(b, keyLength(b) + kRowPointerSize, 4);
}

// Binary search for the first entry not less than (searched, searchedRow), keys compared first,
// then rows; size() when every entry is less.
size_t IndexPageView::lowerBound(std::span<const uint8_t> searched, RowId searchedRow) const {
  size_t low = 0, high = size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    int c = key(middle).compare(searched);
    if (c == 0) c = compareRows(row(middle), searchedRow);
    if (c < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool IndexPageView::writtenAsEncoded() {
  if (!writtenAsEncoded_) writtenAsEncoded_ = checkWrittenAsEncoded();
  return *writtenAsEncoded_;
}

// True when the page's header and layout match encode's output, which the in-place edits need:
// byte 1 equal to 0x01, a free space field that matches, a zero Jet4 stamp, no prefix on nodes, a
// leaf prefix of at most 255 and no empty entries.
bool IndexPageView::checkWrittenAsEncoded() const {
  const size_t end = ends_.empty() ? first_ : ends_.back();
  if (page_[1] != 0x01 || readU16(page_, headerFor(format_).freeSpace) != page_.size() - end) return false;
  // Jet4 keeps a write stamp at 8, which encode leaves zero.
  if (format_ == Format::Jet4 && readU32(page_, 8) != 0) return false;
  if (!leaf_) return prefix_ == 0;
  if (prefix_ > kMaxPrefix) return false;
  for (size_t i = 1; i < ends_.size(); ++i)
    if (ends_[i] == ends_[i - 1]) return false;
  return true;
}

// Entry i keeps the prefix from growing by one byte when it stores a single byte (growing would
// leave it none), when entry 0 is no longer than the prefix, or when its first own byte differs
// from entry 0's byte at the prefix length.
bool IndexPageView::limitsPrefix(size_t i) const {
  if (ends_[i] - start(i) == 1 || size_t{ends_[0]} - first_ <= prefix_) return true;
  return page_[start(i)] != page_[first_ + prefix_];
}

// Moves everything from `from` to the last end by `shift`; when shrinking, the bytes freed at the
// end are zeroed so the page stays as encode leaves it.
void IndexPageView::moveBytes(std::span<uint8_t> page, size_t from, std::ptrdiff_t shift) const {
  const size_t end = ends_.back();
  const size_t to = static_cast<size_t>(static_cast<std::ptrdiff_t>(from) + shift);
  if (end > from) std::memmove(page.data() + to, page.data() + from, end - from);
  if (shift < 0) std::memset(page.data() + end - static_cast<size_t>(-shift), 0, static_cast<size_t>(-shift));
}

void IndexPageView::markEnds(std::span<uint8_t> page, size_t changed, std::ptrdiff_t shift, size_t oldEnd) {
  for (size_t i = changed; i < ends_.size(); ++i)
    ends_[i] = static_cast<uint16_t>(static_cast<std::ptrdiff_t>(ends_[i]) + shift);
  // The bitmap keeps its bits up to the end of the entry before `changed`;
  // from there on it is written again from the ends. Past the old last end
  // no bit is set (each set bit ends an entry).
  const Layout& layout = layoutFor(format_);
  // kept counts the bitmap bits that stay: with changed = 2 and entry 1 ending at first + 20, bits
  // 0 to 20 stay.
  const size_t kept = changed == 0 ? 0 : ends_[changed - 1] - first_ + 1;
  const size_t lastByte = (oldEnd - first_) / 8;
  uint8_t* mask = page.data() + layout.indexEntryMask;
  // Clears the bits at and above `kept` in its byte, then whole bytes up to the byte of the old
  // last end, before setting the new ends.
  mask[kept / 8] &= static_cast<uint8_t>((1u << (kept % 8)) - 1);
  if (lastByte > kept / 8) std::memset(mask + kept / 8 + 1, 0, lastByte - kept / 8);
  for (size_t i = changed; i < ends_.size(); ++i) {
    const size_t bit = ends_[i] - first_;
    mask[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  writeU16(page, headerFor(format_).freeSpace, static_cast<uint16_t>(page.size() - ends_.back()));
}

bool IndexPageView::insertInPlace(std::span<uint8_t> page, size_t at, std::span<const uint8_t> key, RowId row) {
  // Entry 0 is the source of the prefix and is never edited here; a page that does not look
  // encoded is left to the decoding path.
  if (!leaf_ || at == 0 || at > size() || size() < 2 || !writtenAsEncoded()) return false;
  const size_t length = key.size() + kRowPointerSize;
  // The new entry must keep at least one byte after the prefix.
  if (length <= prefix_) return false;
  entry_.resize(length);
  writeEntry(entry_.data(), key, row, false, 0);
  // The new entry must share the prefix, and the prefix must stay the
  // longest every entry shares: something holds it where it is.
  if (prefix_ != 0 && std::memcmp(entry_.data(), page_.data() + first_, prefix_) != 0) return false;
  // The prefix stays limited when it is already 255 bytes, when the new entry would keep only one
  // byte of its own, when entry 0 is no longer than the prefix, or when the new entry differs from
  // entry 0 at the prefix length.
  bool limited = prefix_ == kMaxPrefix || length - 1 == prefix_ || size_t{ends_[0]} - first_ <= prefix_ ||
                 entry_[prefix_] != page_[first_ + prefix_];
  for (size_t i = size() - 1; i >= 1 && !limited; --i) limited = limitsPrefix(i);
  const size_t stored = length - prefix_;
  // Without a limit, encode would choose a longer prefix and the page would differ from its
  // output, so the caller falls back.
  if (!limited || page.size() - ends_.back() < stored) return false;

  const size_t offset = start(at), oldEnd = ends_.back();
  moveBytes(page, offset, static_cast<std::ptrdiff_t>(stored));
  std::memcpy(page.data() + offset, entry_.data() + prefix_, stored);
  // The new end starts at the entry's offset; markEnds then adds `stored`, so an entry at offset
  // 100 storing 7 bytes ends at 107 and every later end moves by 7.
  ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint16_t>(offset));
  markEnds(page, at, static_cast<std::ptrdiff_t>(stored), oldEnd);
  return true;
}

bool IndexPageView::eraseInPlace(std::span<uint8_t> page, size_t at) {
  // At least three entries are needed so that, after the erase, entries besides the first remain
  // to keep the prefix limited.
  if (!leaf_ || at == 0 || at >= size() || size() < 3 || !writtenAsEncoded()) return false;
  bool limited = prefix_ == kMaxPrefix;
  for (size_t i = size() - 1; i >= 1 && !limited; --i) limited = i != at && limitsPrefix(i);
  if (!limited) return false;
  const std::ptrdiff_t length = ends_[at] - start(at);
  const size_t oldEnd = ends_.back();
  moveBytes(page, ends_[at], -length);
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(at));
  markEnds(page, at, -length, oldEnd);
  return true;
}

bool IndexPageView::replaceInPlace(std::span<uint8_t> page, size_t at, std::span<const uint8_t> key, RowId row,
                                   uint32_t child) {
  // Node pages that look encoded have no prefix, so an entry is stored whole at start(at) and can
  // be rewritten with its child number.
  if (leaf_ || at >= size() || !writtenAsEncoded()) return false;
  const size_t offset = start(at), length = key.size() + kRowPointerSize + kChildPointerSize;
  const size_t oldLength = ends_[at] - offset;
  // The room counts the old entry's bytes as free, since they are overwritten.
  if (page.size() - ends_.back() + oldLength < length) return false;
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(oldLength);
  const size_t oldEnd = ends_.back();
  moveBytes(page, ends_[at], shift);
  writeEntry(page.data() + offset, key, row, true, child);
  markEnds(page, at, shift, oldEnd);
  return true;
}

int compareIndexEntries(std::span<const uint8_t> keyA, RowId rowA, std::span<const uint8_t> keyB,
                        RowId rowB) {
  if (int c = compareBytes(keyA, keyB)) return c;
  return compareRows(rowA, rowB);
}

const IndexPageLinks& indexPageLinks(Format format) { return headerFor(format).links; }

void FlatIndexPage::clear() {
  static_cast<IndexPageHeader&>(*this) = IndexPageHeader{};
  bytes_.clear();
  ends_.clear();
}

void FlatIndexPage::decode(Format format, std::span<const uint8_t> page) {
  const Layout& layout = layoutFor(format);
  const PageHeader& h = headerFor(format);
  checkIndexPageType(format, page);
  leaf = page[0] == page_type::kIndexLeaf;
  tdefPage = readU32(page, h.tdefPage);
  prevPage = readU32(page, h.links.prevPage);
  nextPage = readU32(page, h.links.nextPage);
  tailPage = readU32(page, h.links.tailPage);
  level = readU8(page, h.level);
  const size_t prefix = readPrefixLength(h, page);
  prefixLength = static_cast<uint16_t>(prefix);

  // Each set bit of the bitmap ends the entry that started at the last one;
  // the ends go into ends_ as page offsets first, then become offsets into
  // bytes_ as the entries are copied there with the prefix restored.
  ends_.clear();
  ends_.reserve(kTypicalEntries);
  readEntryEnds(layout, page, ends_);
  bytes_.clear();
  if (ends_.empty()) return;
  if (ends_.back() > page.size()) throwCorrupt("an index entry runs past the end of its page");
  const size_t firstLength = ends_[0] - layout.indexFirstEntry;
  if (prefix > firstLength) throwCorrupt("an index page's shared prefix is longer than its first entry");
  const uint8_t* first = page.data() + layout.indexFirstEntry;
  const size_t pointers = pointerBytes();
  // With no prefix the stored bytes are already whole entries; ends are only rebased to bytes_.
  if (prefix == 0) {  // as nodes are stored: the entries are already whole
    bytes_.assign(first, page.data() + ends_.back());
    uint32_t previous = 0;
    for (uint32_t& end : ends_) {
      end -= static_cast<uint32_t>(layout.indexFirstEntry);
      if (end - previous < pointers + 1) throwCorrupt("an index entry is too short");
      previous = end;
    }
    return;
  }
  // Stored bytes plus one prefix copy for each entry after the first: stored sizes 10, 6 and 6
  // with prefix 4 give 22 + 8 = 30.
  const size_t total = ends_.back() - layout.indexFirstEntry + prefix * (ends_.size() - 1);
  // The 16 extra bytes let copyBytes always use its fixed-size copy; they are cut off again at the
  // end.
  bytes_.resize(total + kShortCopy);  // room for the last short copy
  size_t start = layout.indexFirstEntry, at = 0;
  for (size_t i = 0; i < ends_.size(); ++i) {
    const size_t stored = ends_[i] - start;
    if (i != 0) {
      copyBytes(bytes_.data() + at, first, prefix, bytes_.size() - at);
      at += prefix;
    }
    // The room is bounded by the page too, so a short copy never reads past the page's end.
    copyBytes(bytes_.data() + at, page.data() + start, stored,
              std::min(bytes_.size() - at, page.size() - start));
    at += stored;
    start = ends_[i];
    // Length is checked on the restored entry, which must hold its pointers and at least one key
    // byte.
    if (at - begin(i) < pointers + 1) throwCorrupt("an index entry is too short");
    ends_[i] = static_cast<uint32_t>(at);
  }
  bytes_.resize(total);
}

size_t FlatIndexPage::pointerBytes() const { return kRowPointerSize + (leaf ? 0 : kChildPointerSize); }

std::span<const uint8_t> FlatIndexPage::entryBytes(size_t i) const {
  return std::span<const uint8_t>(bytes_).subspan(begin(i), ends_[i] - begin(i));
}

std::span<const uint8_t> FlatIndexPage::key(size_t i) const {
  return std::span<const uint8_t>(bytes_).subspan(begin(i), ends_[i] - begin(i) - pointerBytes());
}

RowId FlatIndexPage::row(size_t i) const {
  // The row pointer is the last 4 bytes of a leaf entry, or the 4 before the child on a node.
  const uint8_t* p = bytes_.data() + ends_[i] - pointerBytes();
  return RowId{(uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2], p[3]};
}

uint32_t FlatIndexPage::child(size_t i) const {
  const uint8_t* p = bytes_.data() + ends_[i] - kChildPointerSize;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

size_t FlatIndexPage::lowerBound(std::span<const uint8_t> searched, RowId searchedRow) const {
  size_t low = 0, high = size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (compareIndexEntries(key(middle), row(middle), searched, searchedRow) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// Writes one entry's bytes over the `oldLength` bytes at entry `at`'s start,
// moving the entries behind it.
void FlatIndexPage::place(size_t at, size_t oldLength, std::span<const uint8_t> newKey, RowId newRow,
                          uint32_t newChild) {
  // A replacement from 10 to 13 bytes inserts 3 zero bytes at start + 10 and moves every end from
  // `at` on by 3; a shorter one erases the excess instead.
  const size_t length = newKey.size() + pointerBytes();
  const size_t start = begin(at);
  if (length > oldLength)
    bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(start + oldLength), length - oldLength, 0);
  else
    bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(start + length),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(start + oldLength));
  writeEntry(bytes_.data() + start, newKey, newRow, !leaf, newChild);
  const int64_t delta = static_cast<int64_t>(length) - static_cast<int64_t>(oldLength);
  for (size_t i = at; i < ends_.size(); ++i) ends_[i] = static_cast<uint32_t>(ends_[i] + delta);
}

void FlatIndexPage::insert(size_t at, std::span<const uint8_t> newKey, RowId newRow, uint32_t newChild) {
  // An empty entry is opened at begin(at), then place writes it with old length 0.
  ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(begin(at)));
  place(at, 0, newKey, newRow, newChild);
}

void FlatIndexPage::replace(size_t at, std::span<const uint8_t> newKey, RowId newRow, uint32_t newChild) {
  place(at, ends_[at] - begin(at), newKey, newRow, newChild);
}

void FlatIndexPage::erase(size_t at) {
  const size_t start = begin(at), length = ends_[at] - start;
  bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(start),
               bytes_.begin() + static_cast<std::ptrdiff_t>(start + length));
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(at));
  for (size_t i = at; i < ends_.size(); ++i) ends_[i] = static_cast<uint32_t>(ends_[i] - length);
}

// Appends entries from `from` on to the end of `to`, rebasing their ends onto `to`'s buffer, and
// cuts them from this page.
void FlatIndexPage::moveTailTo(size_t from, FlatIndexPage& to) {
  const size_t start = begin(from);
  const size_t base = to.bytes_.size();
  to.bytes_.insert(to.bytes_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.end());
  for (size_t i = from; i < ends_.size(); ++i) to.ends_.push_back(static_cast<uint32_t>(ends_[i] - start + base));
  bytes_.resize(start);
  ends_.resize(from);
}

void FlatIndexPage::moveEntriesTo(FlatIndexPage& to) {
  to.bytes_.clear();
  to.ends_.clear();
  moveTailTo(0, to);
}

// The prefix encode would use for the first `count` entries; a node page without a prefixLength
// gets none, and a set prefixLength caps it, as does 255.
size_t FlatIndexPage::sharedPrefix(size_t count) const {
  if (count < 2 || (!leaf && !prefixLength)) return 0;
  size_t prefix = std::min(prefixLength ? size_t{*prefixLength} : kMaxPrefix, kMaxPrefix);
  // Every entry after the first keeps at least one byte of its own.
  size_t shortestKey = ends_[0] - pointerBytes();
  for (size_t i = 1; i < count; ++i) {
    const size_t length = ends_[i] - begin(i);
    // Every entry after the first keeps at least one byte, pointers included, of its own.
    prefix = std::min(prefix, length - 1);
    shortestKey = std::min(shortestKey, length - pointerBytes());
  }
  const uint8_t* first = bytes_.data();
  // The first and last entries bound the prefix every entry shares once shortestKey is ruled out.
  prefix = commonPrefix(first, bytes_.data() + begin(count - 1), prefix);
  // Keys at least `prefix` long sort by their first `prefix` bytes too, so
  // all of them share what the first and last share. A shorter key can be a
  // proper prefix of a longer one, its row pointer then sorting apart from
  // the longer key's bytes: check every entry.
  if (shortestKey < prefix)
    for (size_t i = 1; i + 1 < count && prefix > 0; ++i)
      prefix = commonPrefix(first, bytes_.data() + begin(i), prefix);
  return prefix;
}

size_t FlatIndexPage::encodedSize(size_t count) const {
  if (count == 0) return 0;
  // Stored entries of 10, 10 and 10 bytes with a prefix of 4 take 30 - 8 = 22 bytes.
  return begin(count) - sharedPrefix(count) * (count - 1);
}

// Space for entries: the page minus the header and bitmap before indexFirstEntry.
size_t FlatIndexPage::capacity(Format format) {
  const Layout& layout = layoutFor(format);
  return layout.pageSize - layout.indexFirstEntry;
}

bool FlatIndexPage::encode(Format format, std::vector<uint8_t>& out) const {
  const Layout& layout = layoutFor(format);
  const PageHeader& h = headerFor(format);
  const size_t prefix = sharedPrefix(size());
  // Entries that do not fit leave `out` untouched and return false, so the caller can split the
  // page.
  if (begin(size()) - prefix * (size() == 0 ? 0 : size() - 1) > capacity(format)) return false;

  out.assign(layout.pageSize, 0);
  std::span<uint8_t> page(out);
  out[0] = leaf ? page_type::kIndexLeaf : page_type::kIndexNode;
  // checkWrittenAsEncoded looks for this byte when deciding whether an in-place edit may be done.
  out[1] = 0x01;
  writeU32(page, h.tdefPage, tdefPage);
  writeU32(page, h.links.prevPage, prevPage);
  writeU32(page, h.links.nextPage, nextPage);
  writeU32(page, h.links.tailPage, tailPage);
  if (h.prefixLengthSize == 1)
    writeU8(page, h.prefixLength, static_cast<uint8_t>(prefix));
  else
    writeU16(page, h.prefixLength, static_cast<uint16_t>(prefix));
  writeU8(page, h.level, level);

  size_t offset = layout.indexFirstEntry;
  for (size_t i = 0; i < size(); ++i) {
    const size_t skip = i == 0 ? 0 : prefix;
    const size_t from = begin(i) + skip, length = ends_[i] - from;
    copyBytes(out.data() + offset, bytes_.data() + from, length,
              std::min(layout.pageSize - offset, bytes_.size() - from));
    offset += length;
    // A bit at the end of each entry (the start of the next, or the end).
    const size_t bit = offset - layout.indexFirstEntry;
    out[layout.indexEntryMask + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  // Clears the stray bytes the last short copy may have written past the last entry.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(offset),
            out.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(offset + kShortCopy, layout.pageSize)), 0);
  writeU16(page, h.freeSpace, static_cast<uint16_t>(layout.pageSize - offset));
  return true;
}

}  // namespace jet
