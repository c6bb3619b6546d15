#include "jet/index/index_page.h"

#include <algorithm>
#include <bit>
#include <string>

#include "jet/bytes.h"
#include "jet/format.h"

namespace jet {
namespace {

constexpr size_t kRowPointerSize = 4;
constexpr size_t kChildPointerSize = 4;

struct PageHeader {
  size_t freeSpace = 2;
  size_t tdefPage = 4;
  size_t prevPage;
  size_t nextPage;
  size_t tailPage;
  size_t prefixLength;
  size_t prefixLengthSize;
  size_t level;
};

constexpr PageHeader kJet3Header{2, 4, 0x08, 0x0C, 0x10, 0x14, 1, 0x15};
constexpr PageHeader kJet4Header{2, 4, 0x0C, 0x10, 0x14, 0x18, 2, 0x1A};

const PageHeader& headerFor(Format format) {
  return format == Format::Jet3 ? kJet3Header : kJet4Header;
}

size_t pointerBytes(bool leaf) { return kRowPointerSize + (leaf ? 0 : kChildPointerSize); }

void appendEntry(std::vector<uint8_t>& out, const IndexEntry& e, bool leaf) {
  out.insert(out.end(), e.key.begin(), e.key.end());
  out.push_back(static_cast<uint8_t>(e.row.page >> 16));
  out.push_back(static_cast<uint8_t>(e.row.page >> 8));
  out.push_back(static_cast<uint8_t>(e.row.page));
  out.push_back(static_cast<uint8_t>(e.row.row));
  if (!leaf)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(e.child >> shift));
}

std::vector<uint8_t> entryBytes(const IndexEntry& e, bool leaf) {
  std::vector<uint8_t> out;
  appendEntry(out, e, leaf);
  return out;
}

size_t commonPrefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t limit = std::min(a.size(), b.size());
  size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The prefix length encoding uses: the page's own when given, else on a
// leaf the bytes the first and last entries share (sorted entries share them
// all) and on a node none, as Access writes nodes. Capped so that no entry
// after the first is left empty and the length fits the header field.
size_t chosenPrefix(const IndexPage& page) {
  if (page.entries.size() < 2 || (!page.leaf && !page.prefixLength)) return 0;
  size_t prefix = page.prefixLength ? *page.prefixLength
                                    : commonPrefix(entryBytes(page.entries.front(), page.leaf),
                                                   entryBytes(page.entries.back(), page.leaf));
  for (size_t i = 1; i < page.entries.size(); ++i)
    prefix = std::min(prefix, page.entries[i].key.size() + pointerBytes(page.leaf) - 1);
  return std::min<size_t>(prefix, 0xFF);
}

}  // namespace

namespace {

// Checks the page type and reads the header fields.
IndexPage readHeader(Format format, std::span<const uint8_t> page) {
  const Layout& layout = layoutFor(format);
  const PageHeader& h = headerFor(format);
  if (page.size() != layout.pageSize) throwCorrupt("an index page has the wrong size");
  const uint8_t type = page[0];
  if (type != page_type::kIndexLeaf && type != page_type::kIndexNode)
    throwCorrupt("page type " + std::to_string(type) + " where an index page was expected");
  IndexPage result;
  result.leaf = type == page_type::kIndexLeaf;
  result.tdefPage = readU32(page, h.tdefPage);
  result.prevPage = readU32(page, h.prevPage);
  result.nextPage = readU32(page, h.nextPage);
  result.tailPage = readU32(page, h.tailPage);
  result.level = readU8(page, h.level);
  result.prefixLength = static_cast<uint16_t>(h.prefixLengthSize == 1 ? readU8(page, h.prefixLength)
                                                                      : readU16(page, h.prefixLength));
  return result;
}

void visitEntries(Format format, std::span<const uint8_t> page, const IndexPage& header,
                  const IndexEntryVisitor& visit) {
  const Layout& layout = layoutFor(format);
  const size_t prefix = *header.prefixLength;
  const size_t pointers = pointerBytes(header.leaf);
  std::span<const uint8_t> first;
  std::vector<uint8_t> bytes;
  size_t start = layout.indexFirstEntry;
  size_t index = 0;
  // Each set bit of the bitmap ends the entry that started at the last one.
  for (size_t byte = layout.indexEntryMask; byte < layout.indexFirstEntry; ++byte) {
    for (unsigned bits = page[byte]; bits != 0; bits &= bits - 1) {
      const size_t end = layout.indexFirstEntry + (byte - layout.indexEntryMask) * 8 +
                         static_cast<size_t>(std::countr_zero(bits));
      std::span<const uint8_t> stored = slice(page, start, end - start);
      start = end;
      bytes.clear();
      if (index++ == 0) {
        first = stored;
        if (prefix > first.size()) throwCorrupt("an index page's shared prefix is longer than its first entry");
      } else {
        bytes.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(prefix));
      }
      bytes.insert(bytes.end(), stored.begin(), stored.end());
      if (bytes.size() < pointers + 1) throwCorrupt("an index entry is too short");
      const size_t keyEnd = bytes.size() - pointers;
      const RowId row{(uint32_t{bytes[keyEnd]} << 16) | (uint32_t{bytes[keyEnd + 1]} << 8) | bytes[keyEnd + 2],
                      bytes[keyEnd + 3]};
      const uint32_t child = header.leaf ? 0
                                         : (uint32_t{bytes[keyEnd + 4]} << 24) | (uint32_t{bytes[keyEnd + 5]} << 16) |
                                               (uint32_t{bytes[keyEnd + 6]} << 8) | bytes[keyEnd + 7];
      if (!visit(std::span<const uint8_t>(bytes).first(keyEnd), row, child)) return;
    }
  }
}

}  // namespace

IndexPage decodeIndexPage(Format format, std::span<const uint8_t> page) {
  IndexPage result = readHeader(format, page);
  visitEntries(format, page, result, [&](std::span<const uint8_t> key, RowId row, uint32_t child) {
    result.entries.push_back({std::vector<uint8_t>(key.begin(), key.end()), row, child});
    return true;
  });
  return result;
}

IndexPage forEachIndexEntry(Format format, std::span<const uint8_t> page, const IndexEntryVisitor& visit) {
  IndexPage header = readHeader(format, page);
  visitEntries(format, page, header, visit);
  return header;
}

size_t encodedEntriesSize(const IndexPage& page) {
  if (page.entries.empty()) return 0;
  const size_t prefix = chosenPrefix(page);
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.key.size() + pointerBytes(page.leaf);
  return total - prefix * (page.entries.size() - 1);
}

size_t entryCapacity(Format format) {
  const Layout& layout = layoutFor(format);
  return layout.pageSize - layout.indexFirstEntry;
}

std::optional<std::vector<uint8_t>> encodeIndexPage(Format format, const IndexPage& page) {
  const Layout& layout = layoutFor(format);
  const PageHeader& h = headerFor(format);
  if (encodedEntriesSize(page) > entryCapacity(format)) return std::nullopt;

  std::vector<uint8_t> out(layout.pageSize, 0);
  std::span<uint8_t> bytes(out);
  out[0] = page.leaf ? page_type::kIndexLeaf : page_type::kIndexNode;
  out[1] = 0x01;
  writeU32(bytes, h.tdefPage, page.tdefPage);
  writeU32(bytes, h.prevPage, page.prevPage);
  writeU32(bytes, h.nextPage, page.nextPage);
  writeU32(bytes, h.tailPage, page.tailPage);
  const size_t prefix = chosenPrefix(page);
  if (h.prefixLengthSize == 1)
    writeU8(bytes, h.prefixLength, static_cast<uint8_t>(prefix));
  else
    writeU16(bytes, h.prefixLength, static_cast<uint16_t>(prefix));
  writeU8(bytes, h.level, page.level);

  std::vector<uint8_t> entry;
  size_t offset = layout.indexFirstEntry;
  for (size_t i = 0; i < page.entries.size(); ++i) {
    entry.clear();
    appendEntry(entry, page.entries[i], page.leaf);
    const size_t skip = i == 0 ? 0 : prefix;
    std::copy(entry.begin() + static_cast<std::ptrdiff_t>(skip), entry.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += entry.size() - skip;
    // A bit at the end of each entry (the start of the next, or the end).
    const size_t bit = offset - layout.indexFirstEntry;
    out[layout.indexEntryMask + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  writeU16(bytes, h.freeSpace, static_cast<uint16_t>(layout.pageSize - offset));
  return out;
}

}  // namespace jet
