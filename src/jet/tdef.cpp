/*
 * Turns a stored table definition into a TableDefinition. joinTableDefinitionPages follows the
 * next-page links from the first page and concatenates the pages' bytes. parseTableDefinition then
 * walks those bytes with one moving offset, block by block. Before each fixed-size block is
 * sliced, entriesEnd checks that the claimed count fits in the buffer. Once everything is read,
 * the columns are sorted by number and cross-checked against maxColumns, varColumns and the index
 * keys. Any inconsistency raises through throwCorrupt rather than returning a partial definition.
 */
#include "jet/tdef.h"

#include <algorithm>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

constexpr size_t kTdefPageHeader = 8;  // type, 1, id/free space, next page
constexpr size_t kJet3ColumnSortOrder = 9;  // Jet4 keeps the sort order in misc

// Advances `pos` over `count` entries of `size` bytes, checking they exist.
size_t entriesEnd(ByteSpan bytes, size_t pos, size_t count, size_t size, const char* what) {
  // The division test runs first, so count * size is only computed once it cannot exceed the
  // buffer size and overflow. max(size, 1) avoids dividing by zero. Example: a 100-byte buffer
  // with 12-byte entries accepts at most 8 entries, so a count of 9 throws.
  if (count > bytes.size() / std::max<size_t>(size, 1) || pos + count * size > bytes.size())
    throwCorrupt(std::string("table definition claims ") + std::to_string(count) + " " + what +
                 ", more than its " + std::to_string(bytes.size()) + " bytes can hold");
  return pos + count * size;
}

// The prefix is 1 or 2 bytes wide, depending on the layout. It holds the stored byte length, not a
// character count, and decodeText turns those bytes into UTF-8. On return, pos sits just past the
// name.
std::string readName(const Layout& layout, ByteSpan bytes, size_t& pos) {
  size_t length = layout.nameLengthSize == 1 ? readU8(bytes, pos) : readU16(bytes, pos);
  pos += layout.nameLengthSize;
  std::string name = decodeText(layout.format, slice(bytes, pos, length));
  pos += length;
  return name;
}

// Field offsets come from the layout, so one routine serves both formats. Only the 8-bit flags and
// sort-order fields differ between Jet3 and Jet4.
ColumnInfo parseColumn(const Layout& layout, ByteSpan entry) {
  ColumnInfo c;
  c.def.type = static_cast<ColumnType>(readU8(entry, layout.columnType));
  c.number = readU16(entry, layout.columnNumber);
  c.varIndex = readU16(entry, layout.columnVarIndex);
  c.id = readU16(entry, layout.columnId);
  c.misc = readU16(entry, layout.columnMisc);
  c.flags = readU8(entry, layout.columnFlags);
  if (layout.jet4()) c.extFlags = readU8(entry, layout.columnExtFlags);
  else c.sortOrder = readU16(entry, kJet3ColumnSortOrder);
  c.fixedOffset = readU16(entry, layout.columnFixedOffset);
  c.length = readU16(entry, layout.columnLength);

  c.def.size = c.length;
  // Jet4 stores text as two bytes per character, so a stored length of 100 means a 50-character
  // column.
  if (c.def.type == ColumnType::Text && layout.jet4()) c.def.size = c.length / 2;
  // Only Long and Guid columns can be autonumbers, each with its own flag bit. The flag is ignored
  // on any other type.
  c.def.autoNumber = (c.def.type == ColumnType::Long && (c.flags & column_flag::kAutoLong)) ||
                     (c.def.type == ColumnType::Guid && (c.flags & column_flag::kAutoGuid));
  if (c.def.type == ColumnType::Numeric) {
    // The low byte of misc holds the precision and the high byte the scale. For example, misc
    // 0x0212 gives precision 18 and scale 2.
    c.def.precision = static_cast<uint8_t>(c.misc & 0xFF);
    c.def.scale = static_cast<uint8_t>(c.misc >> 8);
  }
  return c;
}

// Each key slot is 3 bytes: a 16-bit column number and then an order byte. Only an order byte of 1
// is read as ascending.
RealIndexInfo parseRealIndex(const Layout& layout, ByteSpan entry) {
  RealIndexInfo index;
  for (size_t slot = 0; slot < kRealIndexColumnSlots; ++slot) {
    size_t at = layout.realIndexColumns + slot * 3;
    uint16_t number = readU16(entry, at);
    // Empty slots are skipped rather than ending the loop, so a key column after an empty slot is
    // still read.
    if (number == 0xFFFF) continue;
    index.columns.push_back({number, readU8(entry, at + 2) == 1});
  }
  index.usedPagesPointer = readU32(entry, layout.realIndexUsedPages);
  index.firstPage = readU32(entry, layout.realIndexFirstPage);
  index.flags = readU8(entry, layout.realIndexFlags);
  return index;
}

LogicalIndexInfo parseLogicalIndex(const Layout& layout, ByteSpan entry, size_t realCount) {
  LogicalIndexInfo index;
  index.number = readU32(entry, layout.logicalIndexNumber);
  index.realIndex = readU32(entry, layout.logicalIndexRealIndex);
  // Checked here so that later code can index realIndexes with realIndex without a bounds test.
  if (index.realIndex >= realCount)
    throwCorrupt("logical index " + std::to_string(index.number) + " refers to real index " +
                 std::to_string(index.realIndex) + " of " + std::to_string(realCount));
  index.relTableType = readU8(entry, layout.logicalIndexRelTableType);
  index.relIndex = readU32(entry, layout.logicalIndexRelIndex);
  index.relTablePage = readU32(entry, layout.logicalIndexRelTablePage);
  index.cascadeUpdates = readU8(entry, layout.logicalIndexCascadeUpdates);
  index.cascadeDeletes = readU8(entry, layout.logicalIndexCascadeDeletes);
  index.type = readU8(entry, layout.logicalIndexType);
  return index;
}

}  // namespace

// Page 0 ends the chain. The seen set turns a cycle into an error instead of an endless loop. The
// first page is copied whole, header included, so the layout's fixed-block offsets apply directly
// to the joined buffer. Every later page contributes only what follows its 8-byte header. pages is
// cleared first, so it ends up holding exactly this chain.
std::vector<uint8_t> joinTableDefinitionPages(PageStore& store, uint32_t page,
                                              std::vector<uint32_t>& pages) {
  std::vector<uint8_t> bytes;
  std::unordered_set<uint32_t> seen;
  pages.clear();
  while (page != 0) {
    if (!seen.insert(page).second)
      throwCorrupt("the table definition chain loops back to page " + std::to_string(page));
    ByteSpan data = store.read(page);
    if (data[0] != page_type::kTableDef)
      throwCorrupt("page " + std::to_string(page) + " is not a table definition page");
    pages.push_back(page);
    bytes.insert(bytes.end(), data.begin() + (bytes.empty() ? 0 : kTdefPageHeader), data.end());
    // The next-page number is read before moving on, so the page type check above applies to every
    // page in the chain.
    page = readU32(data, 4);
  }
  return bytes;
}

TableDefinition readTableDefinition(PageStore& store, uint32_t page) {
  std::vector<uint32_t> pages;
  // Page 0 marks the end of a chain, so joining from it would yield no bytes at all.
  if (page == 0) throwCorrupt("a table definition cannot live on page 0");
  std::vector<uint8_t> bytes = joinTableDefinitionPages(store, page, pages);
  TableDefinition def = parseTableDefinition(store.format(), bytes);
  // Parsing sees only the joined bytes, so the page list is attached afterwards.
  def.pages = std::move(pages);
  return def;
}

TableDefinition parseTableDefinition(Format format, std::span<const uint8_t> bytes) {
  const Layout& layout = layoutFor(format);
  if (readU8(bytes, 0) != page_type::kTableDef) throwCorrupt("not a table definition");
  TableDefinition def;
  def.rowCount = readU32(bytes, layout.tdefRowCount);
  def.autonumber = readU32(bytes, layout.tdefAutonumber);
  def.tableType = readU8(bytes, layout.tdefTableType);
  def.maxColumns = readU16(bytes, layout.tdefMaxColumns);
  def.varColumns = readU16(bytes, layout.tdefVarColumns);
  const size_t columnCount = readU16(bytes, layout.tdefColumnCount);
  const size_t logicalCount = readU32(bytes, layout.tdefLogicalIndexCount);
  const size_t realCount = readU32(bytes, layout.tdefRealIndexCount);
  def.usedPagesPointer = readU32(bytes, layout.tdefUsedPages);
  def.freePagesPointer = readU32(bytes, layout.tdefFreePages);
  // A column count above maxColumns is rejected before any column entry is read.
  if (columnCount > def.maxColumns)
    throwCorrupt("table definition has " + std::to_string(columnCount) +
                 " columns but allows at most " + std::to_string(def.maxColumns));

  size_t pos = layout.tdefBlockEnd;
  size_t end = entriesEnd(bytes, pos, realCount, layout.realIndexCountEntrySize, "real indexes");
  // The row-count statistics come before the columns in the stored layout. realIndexes is sized
  // now to hold them until the real index entries themselves are parsed further down.
  def.realIndexes.resize(realCount);
  for (size_t i = 0; i < realCount; ++i)
    def.realIndexes[i].rowCountStat = readU32(bytes, pos + i * layout.realIndexCountEntrySize);
  pos = end;

  // All column entries are fixed-size and come before any names. The names then follow in the same
  // order, so the i-th name belongs to the i-th entry.
  end = entriesEnd(bytes, pos, columnCount, layout.columnEntrySize, "columns");
  std::vector<ColumnInfo> columns;
  columns.reserve(columnCount);
  for (size_t i = 0; i < columnCount; ++i)
    columns.push_back(parseColumn(layout, slice(bytes, pos + i * layout.columnEntrySize, layout.columnEntrySize)));
  pos = end;
  // Names are variable-length, so their total size is not checked in advance. Each one advances
  // pos for the next.
  for (ColumnInfo& column : columns) column.def.name = readName(layout, bytes, pos);

  end = entriesEnd(bytes, pos, realCount, layout.realIndexEntrySize, "real indexes");
  for (size_t i = 0; i < realCount; ++i) {
    RealIndexInfo parsed = parseRealIndex(layout, slice(bytes, pos + i * layout.realIndexEntrySize, layout.realIndexEntrySize));
    // The full entry replaces the placeholder, but the statistic read earlier is carried over.
    parsed.rowCountStat = def.realIndexes[i].rowCountStat;
    def.realIndexes[i] = std::move(parsed);
  }
  pos = end;

  end = entriesEnd(bytes, pos, logicalCount, layout.logicalIndexEntrySize, "logical indexes");
  for (size_t i = 0; i < logicalCount; ++i)
    def.logicalIndexes.push_back(parseLogicalIndex(
        layout, slice(bytes, pos + i * layout.logicalIndexEntrySize, layout.logicalIndexEntrySize), realCount));
  pos = end;
  // Logical index names follow the same pattern as column names, one per entry in stored order.
  for (LogicalIndexInfo& index : def.logicalIndexes) index.name = readName(layout, bytes, pos);

  // The stored order may differ from column number order. Sorting makes duplicate numbers
  // adjacent, so the loop below only has to compare neighbours. stable_sort keeps duplicates in
  // their stored order.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const ColumnInfo& a, const ColumnInfo& b) { return a.number < b.number; });
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnInfo& c = columns[i];
    if (c.number >= def.maxColumns || (i > 0 && columns[i - 1].number == c.number))
      throwCorrupt("column '" + c.def.name + "' has an impossible number " + std::to_string(c.number));
    // Only variable-length columns use varIndex, and it must fall within the row's variable offset
    // table.
    if (!c.fixed() && c.varIndex >= def.varColumns)
      throwCorrupt("column '" + c.def.name + "' has variable slot " + std::to_string(c.varIndex) +
                   " of " + std::to_string(def.varColumns));
  }
  def.columns = std::move(columns);
  // Every key column of every real index must match a column number in the table. Each key is
  // checked with a linear scan over the columns.
  for (const RealIndexInfo& index : def.realIndexes)
    for (const RealIndexColumn& key : index.columns)
      if (std::none_of(def.columns.begin(), def.columns.end(),
                       [&](const ColumnInfo& c) { return c.number == key.columnNumber; }))
        throwCorrupt("an index refers to column number " + std::to_string(key.columnNumber) +
                     ", which the table does not have");
  return def;
}

}  // namespace jet
