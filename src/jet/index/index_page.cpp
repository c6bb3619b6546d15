/*
 * Converts between IndexPage, whose entries each own a key vector, and FlatIndexPage, which does
 * the byte-level work. Decoding goes from page bytes through a FlatIndexPage, and each entry is
 * then copied out; encoding flattens the entries and lets FlatIndexPage encode them.
 * encodedEntriesSize estimates the prefix-compressed size from the entries alone, without building
 * a page.
 */
#include "jet/index/index_page.h"

#include <algorithm>

namespace jet {
namespace {

constexpr size_t kRowPointerSize = 4;
constexpr size_t kChildPointerSize = 4;
constexpr size_t kMaxPrefix = 0xFF;

// Byte `at` of an entry as a page stores it: key, row pointer, child page.
uint8_t entryByte(const IndexEntry& e, size_t at) {
  if (at < e.key.size()) return e.key[at];
  switch (at - e.key.size()) {
    case 0: return static_cast<uint8_t>(e.row.page >> 16);
    case 1: return static_cast<uint8_t>(e.row.page >> 8);
    case 2: return static_cast<uint8_t>(e.row.page);
    case 3: return static_cast<uint8_t>(e.row.row);
    // Offsets 4 to 7 past the key give the child page big-endian: offset 4 shifts by 24 for the
    // top byte, offset 7 by 0.
    default: return static_cast<uint8_t>(e.child >> (8 * (7 - (at - e.key.size()))));
  }
}

FlatIndexPage flatten(const IndexPage& page) {
  FlatIndexPage flat;
  // Assigning through the base class copies only the header fields; the entries are added one by
  // one below.
  static_cast<IndexPageHeader&>(flat) = page;
  for (const IndexEntry& e : page.entries) flat.insert(flat.size(), e.key, e.row, e.child);
  return flat;
}

}  // namespace

IndexPage decodeIndexPage(Format format, std::span<const uint8_t> page) {
  FlatIndexPage flat;
  flat.decode(format, page);
  IndexPage result;
  static_cast<IndexPageHeader&>(result) = flat;
  result.entries.reserve(flat.size());
  for (size_t i = 0; i < flat.size(); ++i) {
    std::span<const uint8_t> key = flat.key(i);
    // A leaf entry is given child 0, as leaves store no child pointer.
    result.entries.push_back({std::vector<uint8_t>(key.begin(), key.end()), flat.row(i), flat.leaf ? 0 : flat.child(i)});
  }
  return result;
}

size_t encodedEntriesSize(const IndexPage& page) {
  if (page.entries.empty()) return 0;
  const size_t pointers = kRowPointerSize + (page.leaf ? 0 : kChildPointerSize);
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.key.size() + pointers;
  // With one entry, or on a node with no prefix length set, nothing is shared and the plain total
  // is the answer.
  if (page.entries.size() < 2 || (!page.leaf && !page.prefixLength)) return total;
  // Sorted entries share with the first what the last shares with it, as
  // FlatIndexPage encodes them; every entry after the first keeps a byte.
  size_t limit = std::min<size_t>(page.prefixLength.value_or(kMaxPrefix), kMaxPrefix);
  for (size_t i = 1; i < page.entries.size(); ++i)
    limit = std::min(limit, page.entries[i].key.size() + pointers - 1);
  const IndexEntry& first = page.entries.front();
  const IndexEntry& last = page.entries.back();
  size_t prefix = 0;
  while (prefix < limit && entryByte(first, prefix) == entryByte(last, prefix)) ++prefix;
  // Example: three 10-byte entries sharing 4 bytes give 30 - 4 * 2 = 22.
  return total - prefix * (page.entries.size() - 1);
}

size_t entryCapacity(Format format) { return FlatIndexPage::capacity(format); }

std::optional<std::vector<uint8_t>> encodeIndexPage(Format format, const IndexPage& page) {
  std::vector<uint8_t> out;
  if (!flatten(page).encode(format, out)) return std::nullopt;
  return out;
}

}  // namespace jet
