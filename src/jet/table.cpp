#include "jet/table_impl.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/catalog.h"
#include "jet/index/btree.h"
#include "jet/index/index_key.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

// The pages of the usage map the row `pointer` leads to.
std::vector<uint32_t> mapPages(PageFile& file, uint32_t pointer) {
  const RowPointer at = RowPointer::decode(pointer);
  ByteSpan stored = file.read(at.page);
  std::vector<uint8_t> page(stored.begin(), stored.end());
  if (page[0] != page_type::kData)
    throwCorrupt("the usage map pointer leads to page " + std::to_string(at.page) + ", not a data page");
  RowSlot slot = readRowSlot(file.layout(), page, at.row);
  if (slot.deleted || slot.bytes.empty()) throwCorrupt("the table's usage map row is missing");
  return UsageMap::decode(slot.bytes, file).pages();
}

// The bytes of a row, following an overflow pointer. `page` holds the row's
// page; `moved` receives a copy of a moved row, which the returned span then
// refers to.
ByteSpan liveRowBytes(PageFile& file, const TableDefinition& def, const RowSlot& slot,
                      std::vector<uint8_t>& moved) {
  if (!slot.overflowPointer) return slot.bytes;
  const RowPointer target = RowPointer::decode(readU32(slot.bytes, 0));
  ByteSpan bytes = readLiveRow(file.layout(), file.read(target.page), def.firstPage(), target, true);
  moved.assign(bytes.begin(), bytes.end());
  return moved;
}

// Runs `work` on `table`'s rows, noting an error it raises as the file's damage.
template <typename Work>
auto notingDamage(const TableImpl& table, Work&& work) {
  try {
    return work();
  } catch (const Error& e) {
    table.file().rethrowNotingDamage(e, "table '" + table.name() + "': ");
  }
}

// What a cursor decodes of each row (Cursor::limitColumns).
class ColumnChoice {
 public:
  void limit(const std::vector<uint16_t>& first, const std::vector<uint16_t>& rest, size_t columnCount, Row& row) {
    // std::vector<bool> packs its flags and has no span of them.
    first_ = std::make_unique<bool[]>(columnCount);
    rest_ = std::make_unique<bool[]>(columnCount);
    for (uint16_t c : first) first_[c] = true;
    for (uint16_t c : rest) rest_[c] = true;
    columnCount_ = columnCount;
    anyFirst_ = !first.empty();
    anyRest_ = !rest.empty();
    row.assign(columnCount, Value::null());
  }
  // `row` may have been taken (Cursor::takeRow) since the last row.
  void decodeFirst(const RowReader& reader, ByteSpan bytes, Row& row) const {
    if (!first_) return reader.decode(bytes, row);
    row.resize(columnCount_);
    // A reader of no column (one carrying stored rows over) needs the row's
    // bounds checked only.
    if (!anyFirst_ && !anyRest_) return reader.checkBounds(bytes);
    reader.decode(bytes, row, {first_.get(), columnCount_}, RowReader::Others::Check);
  }
  void decodeRest(const RowReader& reader, ByteSpan bytes, Row& row) const {
    if (anyRest_) reader.decode(bytes, row, {rest_.get(), columnCount_}, RowReader::Others::Checked);
  }

 private:
  std::unique_ptr<bool[]> first_;  // null: every column, in decodeFirst
  std::unique_ptr<bool[]> rest_;
  size_t columnCount_ = 0;
  bool anyFirst_ = false;
  bool anyRest_ = false;
};

class ScanCursor final : public Cursor {
 public:
  explicit ScanCursor(const TableImpl& table)
      : table_(table),
        file_(table.file()),
        def_(table.definition()),
        reader_(file_, def_),
        pages_(mapPages(file_, def_.usedPagesPointer)),
        changesAtStart_(table.changeCount()) {}

  bool next() override {
    return notingDamage(table_, [&] { return advance(); });
  }
  RowId rowId() const override { return id_; }
  const Row& row() const override { return row_; }
  Row& takeRow() override { return row_; }
  ByteSpan storedRow() const override { return current_; }
  void limitColumns(const std::vector<uint16_t>& first, const std::vector<uint16_t>& rest) override {
    choice_.limit(first, rest, def_.columns.size(), row_);
  }
  void completeRow() override {
    notingDamage(table_, [&] { choice_.decodeRest(reader_, current_, row_); });
  }

 private:
  bool advance() {
    for (;;) {
      if (nextRow_ >= rowsOnPage_) {
        // A page may hold no rows at all: go on to the next one.
        if (loadNextPage()) continue;
        requireCountedRows();
        return false;
      }
      const uint16_t number = nextRow_++;
      RowSlot slot = readRowSlot(file_.layout(), page_, number);
      if (slot.deleted) continue;
      current_ = liveRowBytes(file_, def_, slot, moved_);
      choice_.decodeFirst(reader_, current_, row_);
      id_ = {pages_[pageIndex_ - 1], number};
      ++rowsSeen_;
      return true;
    }
  }

  // A scan that ends short of the rows the definition counts has passed
  // over lost pages (zeroed, overwritten by another table, or skipped as
  // not the table's): the rows it returned are not the table. Access keeps
  // its system tables' counts loosely, and a scan of a table changed while
  // it ran cannot tell.
  void requireCountedRows() const {
    if (def_.tableType == table_type::kUser && table_.changeCount() == changesAtStart_ &&
        rowsSeen_ != def_.rowCount)
      throwCorrupt(rowCountMismatch(def_.rowCount, rowsSeen_));
  }

  // Moves to the next page of the usage map that is a data page of this
  // table; pages the map still lists after they were reused are skipped.
  bool loadNextPage() {
    while (pageIndex_ < pages_.size()) {
      ByteSpan bytes = file_.read(pages_[pageIndex_++]);
      if (bytes[0] != page_type::kData || readU32(bytes, file_.layout().dataTdefPage) != def_.firstPage())
        continue;
      page_.assign(bytes.begin(), bytes.end());
      rowsOnPage_ = pageRowCount(file_.layout(), page_);
      nextRow_ = 0;
      return true;
    }
    return false;
  }

  const TableImpl& table_;
  PageFile& file_;
  const TableDefinition& def_;
  RowReader reader_;
  std::vector<uint32_t> pages_;
  const uint64_t changesAtStart_;
  uint32_t rowsSeen_ = 0;
  size_t pageIndex_ = 0;
  std::vector<uint8_t> page_;
  std::vector<uint8_t> moved_;
  ByteSpan current_;  // the current row's bytes, in page_ or moved_
  uint16_t rowsOnPage_ = 0;
  uint16_t nextRow_ = 0;
  ColumnChoice choice_;
  Row row_;
  RowId id_;
};

// Copies the bytes of row `id` of `table` into `buffer`: decoding a memo
// or OLE value reads further pages, after which the span of the row's own
// page is no longer valid.
void loadRow(const TableImpl& table, RowId id, std::vector<uint8_t>& buffer) {
  PageFile& file = table.file();
  const TableDefinition& def = table.definition();
  ByteSpan page = file.read(id.page);
  if (page[0] != page_type::kData || readU32(page, file.layout().dataTdefPage) != def.firstPage())
    throwCorrupt("row " + std::to_string(id.row) + " of page " + std::to_string(id.page) +
                 " is not a row of table '" + table.name() + "'");
  RowSlot slot = readRowSlot(file.layout(), page, id.row);
  if (slot.deleted)
    throwCorrupt("row " + std::to_string(id.row) + " of page " + std::to_string(id.page) + " is deleted");
  if (slot.overflowPointer) {
    liveRowBytes(file, def, slot, buffer);
  } else {
    buffer.assign(slot.bytes.begin(), slot.bytes.end());
  }
}

// Rows of an index range, read through its B-tree: in key order, or in
// batches of row ids taken from the range and sorted by page and row.
class IndexCursor final : public Cursor {
 public:
  IndexCursor(const TableImpl& table, std::unique_ptr<BTree> tree, std::unique_ptr<IndexRangeCursor> range,
              RowOrder order)
      : table_(table),
        reader_(table.file(), table.definition()),
        tree_(std::move(tree)),
        range_(std::move(range)),
        order_(order) {}

  bool next() override {
    if (order_ == RowOrder::Key) {
      if (!advanceRange()) return false;
      id_ = range_->entry().row;
    } else {
      if (batchAt_ == batch_.size() && !fillBatch()) return false;
      id_ = batch_[batchAt_++];
    }
    notingDamage(table_, [&] {
      loadRow(table_, id_, buffer_);
      choice_.decodeFirst(reader_, buffer_, row_);
    });
    return true;
  }
  RowId rowId() const override { return id_; }
  const Row& row() const override { return row_; }
  Row& takeRow() override { return row_; }
  ByteSpan storedRow() const override { return buffer_; }
  void limitColumns(const std::vector<uint16_t>& first, const std::vector<uint16_t>& rest) override {
    choice_.limit(first, rest, table_.definition().columns.size(), row_);
  }
  void completeRow() override {
    notingDamage(table_, [&] { choice_.decodeRest(reader_, buffer_, row_); });
  }

 private:
  // 512 KB of row ids at most, however many rows the range holds.
  static constexpr size_t kBatchRows = 65536;

  bool advanceRange() {
    try {
      return range_->next();
    } catch (const Error& e) {
      table_.file().rethrowNotingDamage(e, "index of table '" + table_.name() + "': ");
    }
  }

  bool fillBatch() {
    batch_.clear();
    batchAt_ = 0;
    while (batch_.size() < kBatchRows && advanceRange()) batch_.push_back(range_->entry().row);
    std::sort(batch_.begin(), batch_.end(),
              [](RowId a, RowId b) { return a.page != b.page ? a.page < b.page : a.row < b.row; });
    return !batch_.empty();
  }

  const TableImpl& table_;
  RowReader reader_;
  std::unique_ptr<BTree> tree_;
  std::unique_ptr<IndexRangeCursor> range_;
  RowOrder order_;
  std::vector<RowId> batch_;
  size_t batchAt_ = 0;
  std::vector<uint8_t> buffer_;
  ColumnChoice choice_;
  Row row_;
  RowId id_;
};

}  // namespace

std::string rowCountMismatch(uint32_t counted, size_t found) {
  return "the table definition counts " + std::to_string(counted) + " rows, the data pages hold " +
         std::to_string(found);
}

TableImpl::TableImpl(PageFile& file, std::string name, TableDefinition definition)
    : file_(file), name_(std::move(name)), definition_(std::move(definition)) {
  refreshSchema();
}

void TableImpl::refreshSchema() {
  columns_.clear();
  for (const ColumnInfo& column : definition_.columns) columns_.push_back(column.def);
  indexes_.clear();
  indexToLogical_.clear();
  for (size_t i = 0; i < definition_.logicalIndexes.size(); ++i) {
    const LogicalIndexInfo& logical = definition_.logicalIndexes[i];
    const RealIndexInfo& real = definition_.realIndexes[logical.realIndex];
    IndexDef index;
    index.name = logical.name;
    for (const RealIndexColumn& key : real.columns)
      for (const ColumnInfo& column : definition_.columns)
        if (column.number == key.columnNumber) index.columns.push_back({column.def.name, !key.ascending});
    index.unique = (real.flags & index_flag::kUnique) != 0;
    index.ignoreNulls = (real.flags & index_flag::kIgnoreNulls) != 0;
    index.required = (real.flags & index_flag::kRequired) != 0;
    index.primary = logical.type == index_type::kPrimary;
    index.foreign = logical.type == index_type::kForeign;
    indexes_.push_back(std::move(index));
    indexToLogical_.push_back(i);
  }
}

int TableImpl::columnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (sameObjectName(columns_[i].name, name)) return static_cast<int>(i);
  return -1;
}

const RealIndexInfo& TableImpl::realIndexOf(size_t indexNumber) const {
  if (indexNumber >= indexToLogical_.size())
    throw Error(err::kItemNotFound, "Item not found in this collection.");
  return definition_.realIndexes[definition_.logicalIndexes[indexToLogical_[indexNumber]].realIndex];
}

std::unique_ptr<Cursor> TableImpl::scan() const {
  try {
    return std::make_unique<ScanCursor>(*this);
  } catch (const Error& e) {
    file_.rethrowNotingDamage(e, "table '" + name_ + "': ");
  }
}

void TableImpl::verifyPageReferences() const {
  try {
    mapPages(file_, definition_.usedPagesPointer);
    if (definition_.freePagesPointer != 0) mapPages(file_, definition_.freePagesPointer);
  } catch (const Error& e) {
    file_.rethrowNotingDamage(e, "table '" + name_ + "': ");
  }
}

std::unique_ptr<Cursor> TableImpl::indexRange(size_t indexNumber, const std::optional<KeyBound>& low,
                                              const std::optional<KeyBound>& high, RowOrder order) const {
  const RealIndexInfo& real = realIndexOf(indexNumber);
  std::vector<KeyColumnSpec> specs;
  for (const RealIndexColumn& key : real.columns)
    for (const ColumnInfo& column : definition_.columns)
      if (column.number == key.columnNumber) specs.push_back({column.def.type, !key.ascending});
  auto bound = [&](const std::optional<KeyBound>& given) -> std::optional<KeyRangeBound> {
    if (!given) return std::nullopt;
    if (given->values.size() > specs.size())
      throw Error(err::kDataTypeMismatch, "An index bound has more values than the index has columns.");
    return KeyRangeBound{encodeIndexKey(file_.format(), specs, given->values), given->inclusive};
  };
  std::optional<KeyRangeBound> lowKey = bound(low), highKey = bound(high);
  try {
    auto tree = std::make_unique<BTree>(file_, real.firstPage, definition_.firstPage());
    auto range = tree->range(lowKey, highKey);
    return std::make_unique<IndexCursor>(*this, std::move(tree), std::move(range), order);
  } catch (const Error& e) {
    file_.rethrowNotingDamage(e, "index of table '" + name_ + "': ");
  }
}

Row TableImpl::read(RowId id) const {
  Row row;
  std::vector<uint8_t> buffer;
  notingDamage(*this, [&] {
    loadRow(*this, id, buffer);
    RowReader(file_, definition_).decode(buffer, row);
  });
  return row;
}

ByteSpan TableImpl::storedRow(RowId id, std::vector<uint8_t>& buffer) const {
  notingDamage(*this, [&] { loadRow(*this, id, buffer); });
  return buffer;
}

namespace {

class CopiedRowDecoder final : public StoredRowDecoder {
 public:
  CopiedRowDecoder(PageFile& file, const TableDefinition& definition)
      : definition_(definition), reader_(file, definition_) {}
  void decode(ByteSpan row, Row& out, std::span<const bool> wanted) const override {
    reader_.decode(row, out, wanted, RowReader::Others::Check);
  }

 private:
  TableDefinition definition_;
  // Reads the file only for long values, which this decoder is never asked for.
  RowReader reader_;
};

}  // namespace

std::shared_ptr<const StoredRowDecoder> TableImpl::storedRowDecoder() const {
  return std::make_shared<CopiedRowDecoder>(file_, definition_);
}

}  // namespace jet
