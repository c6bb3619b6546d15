// Row changes of a table: insert, update and remove, keeping the data
// pages, the usage maps, the row count and the autonumber in step.
#include <map>
#include <utility>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/index_maintenance.h"
#include "jet/long_value_space.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/row_writer.h"
#include "jet/table_impl.h"
#include "jet/tdef_writer.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"
#include "jet/write_transaction.h"

namespace jet {
namespace {

// A page whose free space fell below this stops being offered for inserts.
constexpr size_t kNearlyFull = 64;

std::vector<uint8_t> copyPage(PageStore& store, uint32_t page) {
  auto span = store.read(page);
  return {span.begin(), span.end()};
}

// What inserts into one table of one open file remember between rows: the
// data page the last insert used, and whether the free-space map may offer
// a page with room (no longer once a scan found none; a removed row makes
// it so again). A run of inserts thus fills the last page, then appends
// one, without reading the usage maps for every row.
struct InsertHint {
  uint32_t lastPage = 0;
  bool mapMayOffer = true;
};

InsertHint& insertHint(WriteTransaction& file, const TableDefinition& table) {
  static std::map<std::pair<uint64_t, uint32_t>, InsertHint> hints;
  return hints[{file.file().session(), table.firstPage()}];
}

bool hasRoom(WriteTransaction& file, uint32_t page, uint32_t owner, size_t size) {
  if (page == 0 || page >= file.pageCount()) return false;
  return dataPageTakes(file.layout(), file.read(page), owner, size);
}

// Whether the page is a data page of the table with too little room left
// to stay in the free-space map.
bool nearlyFull(WriteTransaction& file, uint32_t page, uint32_t owner) {
  if (page == 0 || page >= file.pageCount()) return false;
  return !dataPageTakes(file.layout(), file.read(page), owner, kNearlyFull);
}

std::vector<uint8_t> readMapRow(WriteTransaction& file, uint32_t pointer) {
  RowPointer at = RowPointer::decode(pointer);
  if (at.page == 0 || at.page >= file.pageCount()) throwCorrupt("a usage map pointer leads outside the file");
  RowSlot slot = readRowSlot(file.layout(), file.read(at.page), at.row);
  return {slot.bytes.begin(), slot.bytes.end()};
}

// A page the free-space map offers with room for `size` bytes; drops the
// nearly full pages it meets from the map.
std::optional<uint32_t> offeredPage(WriteTransaction& file, const TableDefinition& table, size_t size) {
  const uint32_t owner = table.firstPage();
  UsageMap offered = UsageMap::decode(readMapRow(file, table.freePagesPointer), file);
  for (uint32_t page : offered.pages()) {
    if (hasRoom(file, page, owner, size)) return page;
    if (nearlyFull(file, page, owner))
      setPageInUsageMap(file, file.layout(), table.freePagesPointer, page, false);
  }
  return std::nullopt;
}

// A data page of the table with room for a row of `size` bytes: the page of
// the previous insert, a page the free-space map offers, or a new page
// entered in both maps.
uint32_t pageWithRoom(WriteTransaction& file, const TableDefinition& table, size_t size) {
  const uint32_t owner = table.firstPage();
  InsertHint& hint = insertHint(file, table);
  if (hasRoom(file, hint.lastPage, owner, size)) return hint.lastPage;
  if (table.freePagesPointer != 0) {
    if (nearlyFull(file, hint.lastPage, owner))
      setPageInUsageMap(file, file.layout(), table.freePagesPointer, hint.lastPage, false);
    if (hint.mapMayOffer) {
      if (auto page = offeredPage(file, table, size)) return hint.lastPage = *page;
      hint.mapMayOffer = false;
    }
  }
  uint32_t page = file.allocate();
  std::vector<uint8_t> image(file.pageSize(), 0);
  DataPage(image, file.layout()).initialize(owner);
  file.write(page, image);
  setPageInUsageMap(file, file.layout(), table.usedPagesPointer, page, true);
  if (table.freePagesPointer != 0)
    setPageInUsageMap(file, file.layout(), table.freePagesPointer, page, true);
  return hint.lastPage = page;
}

// Places encoded row bytes on a page of the table; returns where.
RowId placeRow(WriteTransaction& file, const TableDefinition& table, std::span<const uint8_t> bytes) {
  uint32_t page = pageWithRoom(file, table, bytes.size());
  // Kept between rows: a run of inserts changes one page after another.
  thread_local std::vector<uint8_t> image;
  std::span<const uint8_t> current = file.read(page);
  image.assign(current.begin(), current.end());
  DataPage data(image, file.layout());
  auto row = data.append(bytes);
  if (!row) throw Error(err::kDatabaseCorrupt, "A data page lost its free space.");
  file.write(page, image);
  return {page, *row};
}

std::vector<uint8_t> encodeForTable(WriteTransaction& file, const TableDefinition& table, const Row& row) {
  LongValueSpace longValues(file, table);
  return encodeRow(file.layout(), table, row,
                   [&](const ColumnInfo& column, std::span<const uint8_t> data) {
                     return longValues.store(column, data);
                   });
}

// Whether a value of this kind reads back from a column of this type
// exactly as given.
bool storedAsGiven(ColumnType type, Value::Kind kind) {
  switch (type) {
    case ColumnType::Byte: return kind == Value::Kind::Byte;
    case ColumnType::Integer: return kind == Value::Kind::Integer;
    case ColumnType::Long: return kind == Value::Kind::Long;
    case ColumnType::Currency: return kind == Value::Kind::Currency;
    case ColumnType::Single: return kind == Value::Kind::Single;
    case ColumnType::Double: return kind == Value::Kind::Double;
    case ColumnType::DateTime: return kind == Value::Kind::DateTime;
    default: return false;
  }
}

// The value as the column stores and reads it back, so that index keys
// see the same kinds a reader would (a Long given for a Double column
// becomes a Double). Raises what encodeValue raises.
Value canonicalValue(Format format, const ColumnInfo& column, const Value& value) {
  if (value.isNull() || storedAsGiven(column.def.type, value.kind())) return value;
  switch (column.def.type) {
    case ColumnType::Boolean:
      if (!value.isNumeric())
        throw Error(err::kDataTypeMismatch,
                    "Data type mismatch: the value does not fit column '" + column.def.name + "'.");
      return Value::boolean(value.toDouble() != 0);
    case ColumnType::Text:
    case ColumnType::Memo:
      if (value.isText()) return value;
      return Value::text(decodeText(format, encodeValue(format, column, value)));
    case ColumnType::Binary:
    case ColumnType::OLE:
      encodeValue(format, column, value);
      return value;
    default:
      return decodeFixedValue(column, encodeValue(format, column, value));
  }
}

Row canonicalRow(Format format, const TableDefinition& table, const Row& given) {
  Row row = given;
  row.resize(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i)
    row[i] = canonicalValue(format, table.columns[i], row[i]);
  return row;
}

// Fills autonumber columns left Null, keeping the table's counter past
// every number stored.
Row completeRow(Format format, TableDefinition& table, const Row& given) {
  Row row = canonicalRow(format, table, given);
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& c = table.columns[i];
    if (c.def.type == ColumnType::Long && (c.flags & column_flag::kAutoLong)) {
      if (row[i].isNull()) {
        row[i] = Value::longInt(static_cast<int32_t>(table.autonumber + 1));
      }
      if (row[i].isNumeric()) {
        double v = row[i].toDouble();
        if (v > static_cast<double>(table.autonumber) && v <= 2147483647.0)
          table.autonumber = static_cast<uint32_t>(v);
      }
    }
  }
  return row;
}

// Where the bytes of row `id` live now: the row itself, or the moved copy
// its overflow pointer leads to.
struct RowLocation {
  RowId home;
  std::optional<RowId> movedTo;
};

RowLocation locate(WriteTransaction& file, const TableDefinition& table, RowId id) {
  if (id.page == 0 || id.page >= file.pageCount()) throwCorrupt("row id outside the file");
  std::vector<uint8_t> image = copyPage(file, id.page);
  DataPage data(image, file.layout());
  if (image[0] != page_type::kData || data.owner() != table.firstPage() || id.row >= data.rowCount() ||
      data.isDeleted(id.row))
    throwCorrupt("row id does not name a live row of this table");
  RowLocation where{id, std::nullopt};
  if (data.isOverflowPointer(id.row)) {
    RowPointer target = RowPointer::decode(readU32(data.row(id.row), 0));
    where.movedTo = RowId{target.page, target.row};
  }
  return where;
}

void removeRowBytes(WriteTransaction& file, RowId id) {
  std::vector<uint8_t> image = copyPage(file, id.page);
  DataPage(image, file.layout()).remove(id.row);
  file.write(id.page, image);
}

void updateRow(TableImpl& target, WriteTransaction& tx, RowId id, const Row& given) {
  TableDefinition& table = target.mutableDefinition();
  RowLocation where = locate(tx, table, id);
  Row old = target.read(id);
  Row row = canonicalRow(tx.format(), table, given);
  IndexMaintenance indexes(tx, table);
  indexes.checkUnique(row, id);
  std::vector<uint8_t> bytes = encodeForTable(tx, table, row);

  RowId holder = where.movedTo.value_or(id);
  const std::vector<StoredLongValue> oldLongValues = longValuesOfRow(tx, table, holder);
  std::vector<uint8_t> image = copyPage(tx, holder.page);
  DataPage data(image, tx.layout());
  if (data.replace(holder.row, bytes)) {
    if (where.movedTo) data.markMovedCopy(holder.row);
    tx.write(holder.page, image);
  } else {
    // The grown row moves to another page; its home slot keeps a pointer,
    // so the row id and every index entry stay valid. The copy is written
    // before the pointer that leads to it.
    RowId copy = placeRow(tx, table, bytes);
    std::vector<uint8_t> copyImage = copyPage(tx, copy.page);
    DataPage(copyImage, tx.layout()).markMovedCopy(copy.row);
    tx.write(copy.page, copyImage);
    std::vector<uint8_t> homeImage = copyPage(tx, id.page);
    DataPage(homeImage, tx.layout()).pointTo(id.row, {copy.page, static_cast<uint8_t>(copy.row)});
    tx.write(id.page, homeImage);
    if (where.movedTo) removeRowBytes(tx, *where.movedTo);
  }
  indexes.replace(old, row, id);
  freeLongValues(tx, table, oldLongValues);
}

void removeRow(TableImpl& target, WriteTransaction& tx, RowId id) {
  TableDefinition& table = target.mutableDefinition();
  RowLocation where = locate(tx, table, id);
  Row old = target.read(id);
  IndexMaintenance indexes(tx, table);
  indexes.remove(old, id);
  const std::vector<StoredLongValue> oldLongValues = longValuesOfRow(tx, table, where.movedTo.value_or(id));
  if (where.movedTo) removeRowBytes(tx, *where.movedTo);
  removeRowBytes(tx, id);
  if (table.freePagesPointer != 0) {
    setPageInUsageMap(tx, tx.layout(), table.freePagesPointer, id.page, true);
    insertHint(tx, table).mapMayOffer = true;
  }
  if (table.rowCount > 0) --table.rowCount;
  writeTableCounters(tx, tx.layout(), table);
  freeLongValues(tx, table, oldLongValues);
}

}  // namespace

RowId TableImpl::insert(const Row& given) {
  TableDefinition& table = definition_;
  // An insert changes only the counters; a failed one puts them back.
  const uint32_t rowCount = table.rowCount, autonumber = table.autonumber;
  try {
    WriteTransaction tx(file_);
    Row row = completeRow(file_.format(), table, given);
    IndexMaintenance indexes(tx, table);
    std::vector<uint8_t> bytes = encodeForTable(tx, table, row);
    RowId id = placeRow(tx, table, bytes);
    indexes.add(row, id);
    ++table.rowCount;
    writeTableCounters(tx, file_.layout(), table);
    tx.commit();
    ++changes_;
    return id;
  } catch (...) {
    table.rowCount = rowCount;
    table.autonumber = autonumber;
    throw;
  }
}

RowId TableImpl::update(RowId id, const Row& given) {
  TableDefinition& table = definition_;
  const TableDefinition before = table;
  try {
    WriteTransaction tx(file_);
    updateRow(*this, tx, id, given);
    tx.commit();
    ++changes_;
  } catch (...) {
    table = before;
    throw;
  }
  return id;
}

void TableImpl::remove(RowId id) {
  TableDefinition& table = definition_;
  const TableDefinition before = table;
  try {
    WriteTransaction tx(file_);
    removeRow(*this, tx, id);
    tx.commit();
    ++changes_;
  } catch (...) {
    table = before;
    throw;
  }
}

}  // namespace jet
