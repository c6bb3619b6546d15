/*
 * Builds the stored form of a new table. layoutNewColumns turns column definitions into column
 * entries with numbers, fixed offsets or variable slots, lengths and flags. writeNewTable then
 * takes usage-map rows from a shared MapRowSource for the table and for each long-value column,
 * and adds each index through addNewIndex, which gives it an empty B-tree root. Only after all of
 * that does it encode and write the TDEF. MapRowSource remembers its current holder page, so rows
 * from successive calls pack onto one page until it fills.
 */
#include "jet/table_creator.h"

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/tdef_writer.h"
#include "jet/usage_map_writer.h"

namespace jet {
namespace {

// Text sort order General (locale 1033) and code page 1252.
constexpr uint16_t kGeneralSortOrder = 0x0409;
constexpr uint16_t kCodePage1252 = 1252;
// Access 2000 and later set this bit on every index they write.
constexpr uint8_t kJet4IndexFlag = 0x80;

// Bytes a fixed-width column takes in a row; 0 marks a type with no fixed width, which sends
// layoutNewColumns to its variable or error branch.
uint16_t fixedSize(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: return 1;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 8;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return 0;
  }
}

}  // namespace

MapRowSource::MapRowSource(PageStore& store, const Layout& layout) : store_(store), layout_(layout) {}

uint32_t MapRowSource::newMapRow() {
  // An all-zero row: the inline map header plus a bitmap of 64 bytes on Jet4, 128 otherwise.
  std::vector<uint8_t> row(layout_.inlineMapHeader + (layout_.jet4() ? 64 : 128), 0);
  std::vector<uint8_t> image;
  // page_ 0 means no holder page yet; the empty image then only feeds a DataPage whose append is
  // skipped.
  if (page_ != 0) {
    auto current = store_.read(page_);
    image.assign(current.begin(), current.end());
  }
  DataPage holder(image, layout_);
  std::optional<uint16_t> at;
  if (page_ != 0) at = holder.append(row);
  // Reached when the current holder is full (append gave no slot) or there is none: a fresh page
  // initialized with owner 0 takes the row.
  if (!at) {
    page_ = store_.allocate();
    image.assign(layout_.pageSize, 0);
    DataPage fresh(image, layout_);
    fresh.initialize(0);
    at = fresh.append(row);
  }
  store_.write(page_, image);
  // The slot number is narrowed to 8 bits for the row pointer.
  return RowPointer{page_, static_cast<uint8_t>(*at)}.encode();
}

std::vector<ColumnInfo> layoutNewColumns(Format format, const std::vector<ColumnDef>& defs) {
  const bool jet4 = format == Format::Jet4;
  std::vector<ColumnInfo> columns;
  uint16_t fixedOffset = 0;
  uint16_t varIndex = 0;
  for (size_t i = 0; i < defs.size(); ++i) {
    ColumnInfo c;
    c.def = defs[i];
    // Number and id both follow the position in `defs`, so the definitions' order fixes them.
    c.number = static_cast<uint16_t>(i);
    c.id = static_cast<uint16_t>(i);
    // On Jet4 misc carries the sort order; Jet3 keeps it in sortOrder and puts the code page in
    // misc.
    c.misc = kGeneralSortOrder;
    if (!jet4) {
      c.sortOrder = kGeneralSortOrder;
      c.misc = kCodePage1252;
    }
    ColumnType type = c.def.type;
    uint16_t size = fixedSize(type);
    if (type == ColumnType::Numeric) {
      if (!jet4) throw Error(err::kCannotEncode, "Jet3 files have no Decimal columns.");
      // A precision of 0 defaults to 18; misc packs precision in its low byte and scale in its
      // high byte, e.g. precision 10, scale 2 gives 0x020A.
      uint8_t precision = c.def.precision ? c.def.precision : 18;
      c.misc = static_cast<uint16_t>(precision | (c.def.scale << 8));
    }
    if (size != 0) {
      c.flags = column_flag::kFixed | column_flag::kUpdatable;
      c.fixedOffset = fixedOffset;
      c.length = size;
      // A Boolean takes an offset but does not advance it: Long, Boolean, Integer get offsets 0,
      // 4, 4.
      if (type != ColumnType::Boolean) fixedOffset = static_cast<uint16_t>(fixedOffset + size);
    } else if (type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::Memo ||
               type == ColumnType::OLE) {
      c.flags = column_flag::kUpdatable;
      c.varIndex = varIndex++;
      if (type == ColumnType::Text || type == ColumnType::Binary) {
        // Size 0 defaults to 255 characters; Jet4 Text stores two bytes per character, so 100
        // characters give length 200. Memo and OLE keep the default length.
        uint16_t chars = c.def.size == 0 ? 255 : c.def.size;
        if (chars > 255) throw Error(err::kFieldTooSmall, "Column '" + c.def.name + "' is longer than 255.");
        c.def.size = chars;
        c.length = static_cast<uint16_t>(type == ColumnType::Text && jet4 ? 2 * chars : chars);
      }
      if (jet4 && (type == ColumnType::Text || type == ColumnType::Memo))
        c.extFlags = column_ext_flag::kCompressedUnicode;
    } else {
      throw Error(err::kCannotEncode, "Column '" + c.def.name + "' has a type the engine cannot create.");
    }
    // The autonumber request only takes effect on Long and Guid columns.
    if (c.def.autoNumber && type == ColumnType::Long) c.flags |= column_flag::kAutoLong;
    if (c.def.autoNumber && type == ColumnType::Guid) c.flags |= column_flag::kAutoGuid;
    columns.push_back(std::move(c));
  }
  return columns;
}

void addNewIndex(PageStore& store, const Layout& layout, TableDefinition& table,
                 const NewIndex& index, MapRowSource& maps) {
  RealIndexInfo real;
  real.columns = index.columns;
  real.flags = static_cast<uint8_t>(index.flags | (layout.jet4() ? kJet4IndexFlag : 0));
  real.usedPagesPointer = maps.newMapRow();
  real.firstPage = store.allocate();
  // The root is initialized, then entered in the index's own map, before the TDEF that points at
  // it is written.
  BTree::initializeEmpty(store, real.firstPage, table.firstPage());
  setPageInUsageMap(store, layout, real.usedPagesPointer, real.firstPage, true);

  LogicalIndexInfo logical;
  logical.name = index.name;
  // Both numbers are the counts before the push, so each new index takes the next position and its
  // logical entry names the real entry pushed with it.
  logical.number = static_cast<uint32_t>(table.logicalIndexes.size());
  logical.realIndex = static_cast<uint32_t>(table.realIndexes.size());
  logical.type = index.type;
  table.realIndexes.push_back(std::move(real));
  table.logicalIndexes.push_back(std::move(logical));
}

TableDefinition writeNewTable(PageStore& store, const Layout& layout, uint32_t tdefPage,
                              std::vector<ColumnInfo> columns, const std::vector<NewIndex>& indexes,
                              uint8_t tableType, MapRowSource& maps) {
  TableDefinition table;
  table.pages = {tdefPage};
  table.tableType = tableType;
  table.columns = std::move(columns);
  for (const ColumnInfo& c : table.columns) {
    // maxColumns ends at the highest column number plus one, varColumns at the highest variable
    // slot plus one.
    table.maxColumns = static_cast<uint16_t>(std::max<int>(table.maxColumns, c.number + 1));
    if (!c.fixed()) table.varColumns = static_cast<uint16_t>(std::max<int>(table.varColumns, c.varIndex + 1));
  }
  table.usedPagesPointer = maps.newMapRow();
  table.freePagesPointer = maps.newMapRow();
  std::vector<LongValueColumnMaps> longValueMaps;
  for (const ColumnInfo& c : table.columns)
    if (c.isLongValue()) longValueMaps.push_back({c.number, maps.newMapRow(), maps.newMapRow()});
  for (const NewIndex& index : indexes) addNewIndex(store, layout, table, index, maps);
  std::vector<uint8_t> joined = encodeTableDefinition(layout, table, longValueMaps);
  writeTableDefinitionPages(store, layout, joined, table.pages);
  return table;
}

}  // namespace jet
