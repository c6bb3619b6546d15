/*
 * Builds stored table definitions and writes them to pages. encodeTableDefinition emits the joined
 * bytes in the same block order that parseTableDefinition reads, then appends the long-value
 * column map list ended by 0xFFFF. readLongValueColumnMaps finds that list by recomputing where
 * the logical index names end. writeTableDefinitionPages splits joined bytes into page images,
 * reuses, allocates or releases pages to match, and links them. writeTableCounters rewrites only
 * the row count and autonumber on an existing first page.
 */
#include "jet/tdef_writer.h"

#include <algorithm>

#include "jet/byte_append.h"
#include "jet/bytes.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

constexpr size_t kTdefPageHeader = 8;
// Jet4 marks the column, real-index and logical-index blocks with these tags.
constexpr uint32_t kJet4DefinitionTag = 1625;
constexpr uint32_t kJet4IndexColumnsTag = 1923;
// Jet3 pages carry the word "VC" where Jet4 keeps the free space.
constexpr uint16_t kJet3TdefId = 0x4356;


// Names are always encoded with compression off. The prefix holds the byte count, so a
// four-character Jet4 name gets prefix 8.
void putName(std::vector<uint8_t>& b, const Layout& layout, const std::string& name) {
  std::vector<uint8_t> stored = encodeText(layout.format, name, false);
  if (layout.nameLengthSize == 1) b.push_back(static_cast<uint8_t>(stored.size()));
  else appendU16(b, static_cast<uint16_t>(stored.size()));
  b.insert(b.end(), stored.begin(), stored.end());
}

// An entry of `size` zero bytes appended to `b`; returns its start.
std::span<uint8_t> entry(std::vector<uint8_t>& b, size_t size, size_t& at) {
  at = b.size();
  b.resize(b.size() + size, 0);
  return std::span<uint8_t>(b).subspan(at, size);
}

// Repeats the reader's offset arithmetic using the counts in table, so table must have been parsed
// from these same joined bytes. Names are skipped by reading their length prefixes.
size_t logicalNamesEnd(const Layout& layout, const TableDefinition& table,
                       std::span<const uint8_t> joined) {
  size_t pos = layout.tdefBlockEnd + table.realIndexes.size() * layout.realIndexCountEntrySize +
               table.columns.size() * layout.columnEntrySize;
  auto skipName = [&] {
    size_t length = layout.nameLengthSize == 1 ? readU8(joined, pos) : readU16(joined, pos);
    pos += layout.nameLengthSize + length;
  };
  for (size_t i = 0; i < table.columns.size(); ++i) skipName();
  pos += table.realIndexes.size() * layout.realIndexEntrySize +
         table.logicalIndexes.size() * layout.logicalIndexEntrySize;
  for (size_t i = 0; i < table.logicalIndexes.size(); ++i) skipName();
  return pos;
}

}  // namespace

std::vector<uint8_t> encodeTableDefinition(const Layout& layout, const TableDefinition& table,
                                           const std::vector<LongValueColumnMaps>& longValueMaps) {
  const bool jet4 = layout.jet4();
  // The fixed block starts zeroed, so any field not written below is stored as zero.
  std::vector<uint8_t> b(layout.tdefBlockEnd, 0);
  b[0] = page_type::kTableDef;
  b[1] = 0x01;
  if (jet4) writeU32(b, 12, kJet4DefinitionTag);
  writeU32(b, layout.tdefRowCount, table.rowCount);
  writeU32(b, layout.tdefAutonumber, table.autonumber);
  // Jet4: the autonumber-enabled flag follows the autonumber.
  if (jet4) b[layout.tdefAutonumber + 4] = 0x01;
  b[layout.tdefTableType] = table.tableType;
  writeU16(b, layout.tdefMaxColumns, table.maxColumns);
  writeU16(b, layout.tdefVarColumns, table.varColumns);
  writeU16(b, layout.tdefColumnCount, static_cast<uint16_t>(table.columns.size()));
  writeU32(b, layout.tdefLogicalIndexCount, static_cast<uint32_t>(table.logicalIndexes.size()));
  writeU32(b, layout.tdefRealIndexCount, static_cast<uint32_t>(table.realIndexes.size()));
  writeU32(b, layout.tdefUsedPages, table.usedPagesPointer);
  writeU32(b, layout.tdefFreePages, table.freePagesPointer);

  size_t at = 0;
  for (const RealIndexInfo& index : table.realIndexes) {
    auto e = entry(b, layout.realIndexCountEntrySize, at);
    writeU32(e, 0, index.rowCountStat);
    writeU32(e, 4, index.rowCountStat);
  }
  for (const ColumnInfo& c : table.columns) {
    auto e = entry(b, layout.columnEntrySize, at);
    e[layout.columnType] = static_cast<uint8_t>(c.def.type);
    if (jet4) writeU32(e, 1, kJet4DefinitionTag);
    writeU16(e, layout.columnNumber, c.number);
    writeU16(e, layout.columnVarIndex, c.varIndex);
    writeU16(e, layout.columnId, c.id);
    writeU16(e, layout.columnMisc, c.misc);
    if (!jet4) {
      // Access 97 writes 1 in the word before the sort order.
      writeU16(e, 7, 1);
      writeU16(e, 9, c.sortOrder);
    }
    e[layout.columnFlags] = c.flags;
    if (jet4) e[layout.columnExtFlags] = c.extFlags;
    writeU16(e, layout.columnFixedOffset, c.fixedOffset);
    writeU16(e, layout.columnLength, c.length);
  }
  // Names are written only after every column entry, matching the order in which the reader
  // expects them.
  for (const ColumnInfo& c : table.columns) putName(b, layout, c.def.name);
  for (const RealIndexInfo& index : table.realIndexes) {
    auto e = entry(b, layout.realIndexEntrySize, at);
    if (jet4) writeU32(e, 0, kJet4IndexColumnsTag);
    for (size_t slot = 0; slot < kRealIndexColumnSlots; ++slot) {
      size_t pos = layout.realIndexColumns + 3 * slot;
      if (slot < index.columns.size()) {
        writeU16(e, pos, index.columns[slot].columnNumber);
        e[pos + 2] = index.columns[slot].ascending ? 0x01 : 0x00;
      } else {
        // Unused slots hold 0xFFFF, which parseRealIndex skips. Their order byte stays zero.
        writeU16(e, pos, 0xFFFF);
      }
    }
    writeU32(e, layout.realIndexUsedPages, index.usedPagesPointer);
    writeU32(e, layout.realIndexFirstPage, index.firstPage);
    e[layout.realIndexFlags] = index.flags;
  }
  for (const LogicalIndexInfo& index : table.logicalIndexes) {
    auto e = entry(b, layout.logicalIndexEntrySize, at);
    if (jet4) writeU32(e, 0, kJet4DefinitionTag);
    writeU32(e, layout.logicalIndexNumber, index.number);
    writeU32(e, layout.logicalIndexRealIndex, index.realIndex);
    e[layout.logicalIndexRelTableType] = index.relTableType;
    writeU32(e, layout.logicalIndexRelIndex, index.relIndex);
    writeU32(e, layout.logicalIndexRelTablePage, index.relTablePage);
    e[layout.logicalIndexCascadeUpdates] = index.cascadeUpdates;
    e[layout.logicalIndexCascadeDeletes] = index.cascadeDeletes;
    e[layout.logicalIndexType] = index.type;
  }
  for (const LogicalIndexInfo& index : table.logicalIndexes) putName(b, layout, index.name);
  // Each map takes 10 bytes: the column number, the used-pages pointer and the free-pages pointer.
  for (const LongValueColumnMaps& maps : longValueMaps) {
    appendU16(b, maps.columnNumber);
    appendU32(b, maps.usedPagesPointer);
    appendU32(b, maps.freePagesPointer);
  }
  appendU16(b, 0xFFFF);
  // Written last, so offset 8 holds the full joined length, including the terminating 0xFFFF.
  writeU32(b, 8, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<LongValueColumnMaps> readLongValueColumnMaps(const Layout& layout,
                                                         const TableDefinition& table,
                                                         std::span<const uint8_t> joined) {
  std::vector<LongValueColumnMaps> maps;
  size_t pos = logicalNamesEnd(layout, table, joined);
  for (;;) {
    uint16_t number = readU16(joined, pos);
    if (number == 0xFFFF) break;
    maps.push_back({number, readU32(joined, pos + 2), readU32(joined, pos + 6)});
    pos += 10;
    // More maps than columns is treated as a list that never ends. This bounds the loop even if
    // the 0xFFFF terminator is missing.
    if (maps.size() > table.columns.size()) throwCorrupt("the long-value column map list does not end");
  }
  return maps;
}

// The first image takes joined bytes from offset 0, because those bytes already carry the first
// page's header. Later images start after an 8-byte header. Example: with 4096-byte pages and 5000
// joined bytes, page two holds 904 bytes at offset 8 and has 3184 bytes free. On Jet4 it records
// 3176.
void writeTableDefinitionPages(PageStore& store, const Layout& layout,
                               std::span<const uint8_t> joined, std::vector<uint32_t>& pages) {
  const size_t pageSize = layout.pageSize;
  std::vector<std::vector<uint8_t>> images;
  size_t pos = 0;
  while (pos < joined.size()) {
    std::vector<uint8_t> image(pageSize, 0);
    size_t start = images.empty() ? 0 : kTdefPageHeader;
    size_t n = std::min(pageSize - start, joined.size() - pos);
    std::copy_n(joined.begin() + static_cast<std::ptrdiff_t>(pos), n, image.begin() + static_cast<std::ptrdiff_t>(start));
    pos += n;
    // Bytes 0 and 1 are set on every image. Continuation pages get no header from joined.
    image[0] = page_type::kTableDef;
    image[1] = 0x01;
    size_t free = pageSize - (start + n);
    if (layout.jet4()) writeU16(image, 2, static_cast<uint16_t>(free >= 8 ? free - 8 : 0));
    else writeU16(image, 2, kJet3TdefId);
    images.push_back(std::move(image));
  }
  while (pages.size() < images.size()) pages.push_back(store.allocate());
  while (pages.size() > images.size()) {
    store.release(pages.back());
    pages.pop_back();
  }
  // Write from the last page back so a reader never follows a link to a
  // page not yet written.
  for (size_t i = images.size(); i-- > 0;) {
    // The last page gets next-page 0, which is what ends the chain for joinTableDefinitionPages.
    writeU32(images[i], 4, i + 1 < pages.size() ? pages[i + 1] : 0);
    store.write(pages[i], images[i]);
  }
}

// A read-modify-write of the first page only. Both counters lie in the fixed block on that page,
// and every other byte stays as stored.
void writeTableCounters(PageStore& store, const Layout& layout, const TableDefinition& table) {
  auto current = store.read(table.firstPage());
  std::vector<uint8_t> image(current.begin(), current.end());
  writeU32(image, layout.tdefRowCount, table.rowCount);
  writeU32(image, layout.tdefAutonumber, table.autonumber);
  store.write(table.firstPage(), image);
}

}  // namespace jet
