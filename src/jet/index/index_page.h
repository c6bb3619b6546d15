// Index pages: intermediate nodes (type 0x03) and leaves (type 0x04).
//
// Header: type, 1, free space (2) at 2, owning TDEF page (4) at 4, [Jet4:
// write stamp (4) at 8], then the previous, next and tail pages (4 each) of
// the same level, the shared prefix length and the level (0 on a leaf, one
// more than its children on a node): Jet3 1 + 1 bytes at 0x14, Jet4 2 + 1
// bytes at 0x18. Then a bitmap (at 0x16 / 0x1B) with a bit set at the start
// of every entry after the first and at the end of the last one, counted
// from the first entry's offset (0xF8 / 0x1E0).
//
// An entry is its key bytes, then the row pointer (3-byte page big-endian,
// 1-byte row); on a node page followed by the child page (4 bytes,
// big-endian). A node entry carries the last key of its child. Every entry
// but the first omits the first `prefix length` bytes, which it shares with
// the first entry.
//
// IndexPage copies every key into its own vector: fine for checking and
// rebuilding whole trees; FlatIndexPage (flat_index_page.h) is the form
// for changing pages one entry at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/index/flat_index_page.h"

namespace jet {

struct IndexEntry {
  std::vector<uint8_t> key;
  RowId row;
  uint32_t child = 0;  // node pages only
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

struct IndexPage : IndexPageHeader {
  std::vector<IndexEntry> entries;
};

// Decodes a type 0x03 or 0x04 page. Raises Error(3049) when the page is not
// an index page or an entry runs outside it.
IndexPage decodeIndexPage(Format format, std::span<const uint8_t> page);

// Bytes the entries take on a page (with the prefix compression encoding
// would apply), and the largest total that fits one page.
size_t encodedEntriesSize(const IndexPage& page);
size_t entryCapacity(Format format);

// Writes `page` as a full page image. nullopt when the entries do not fit.
std::optional<std::vector<uint8_t>> encodeIndexPage(Format format, const IndexPage& page);

}  // namespace jet
