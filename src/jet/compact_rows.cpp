/*
 * Streams a table's stored rows into fresh pages and records where each row went. forEachPage
 * reads runs of neighbouring pages, and forEachStoredRow walks them in owned-pages map order,
 * following overflow pointers to each moved row. A caller copies each row through
 * DataPageAppender, which fills one page image at a time and gathers the pages in two
 * UsageMapAdditions that are written once at finish(). RowIdMap takes each old id and its new id
 * in the order the scan produces them, then answers index look-ups by old id. The layout checks
 * decide whether stored row bytes can be copied unchanged.
 */
#include "jet/compact_rows.h"

#include <algorithm>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/row_slot.h"
#include "jet/row_writer.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"

namespace jet {
namespace {

// A page with less room than this stays out of the free-space map.
constexpr size_t kNearlyFull = 64;

// Source pages read in one system call (256 KB of Jet4 pages).
constexpr size_t kRunPages = 64;

}  // namespace

void UsageMapAdditions::write(PageStore& store) {
  // With nothing added, the map row is not read at all.
  if (pages_.empty()) return;
  // Sorting and dropping duplicates gives the setter each page once, in ascending order, however
  // often add() named it.
  std::sort(pages_.begin(), pages_.end());
  pages_.erase(std::unique(pages_.begin(), pages_.end()), pages_.end());
  setPagesInUsageMap(store, layoutFor(store.format()), mapPointer_, pages_, true);
  // Clearing means a later write() sets only pages added after this one.
  pages_.clear();
}

uint32_t DirectPageStore::allocate() {
  // Each page this store allocates is marked taken in the global usage map, so later allocations
  // from the map do not hand it out again.
  const uint32_t page = file_.allocate();
  markPageTakenInGlobalMap(*this, file_.layout(), page);
  return page;
}

std::unique_ptr<PageFile> openAgain(const PageFile& file) {
  try {
    // An Error from opening becomes nullptr, so the caller keeps the work on threads that already
    // have a file.
    return PageFile::open(file.path(), true);
  } catch (const Error&) {
    return nullptr;
  }
}

std::vector<uint32_t> storedRowPages(PageFile& file, const TableDefinition& table) {
  const RowPointer at = RowPointer::decode(table.usedPagesPointer);
  std::vector<uint8_t> image;
  {
    // The map page is copied out of the read span because decoding the map takes the same file and
    // may read other pages.
    std::span<const uint8_t> mapPage = file.read(at.page);
    image.assign(mapPage.begin(), mapPage.end());
  }
  if (image[0] != page_type::kData) throwCorrupt("the usage map pointer does not lead to a data page");
  const RowSlot mapSlot = readRowSlot(file.layout(), image, at.row);
  if (mapSlot.deleted || mapSlot.bytes.empty()) throwCorrupt("the table's usage map row is missing");
  // pages() gives the list ascending, which forEachPage turns into long runs.
  return UsageMap::decode(mapSlot.bytes, file).pages();
}

void forEachStoredRow(PageFile& file, const TableDefinition& table, const StoredRowVisitor& visit,
                      const std::function<void(uint32_t page)>& skipped) {
  forEachStoredRow(file, table, storedRowPages(file, table), visit, skipped);
}

void forEachStoredRow(PageFile& file, const TableDefinition& table, const std::vector<uint32_t>& pages,
                      const StoredRowVisitor& visit, const std::function<void(uint32_t page)>& skipped) {
  const Layout& layout = file.layout();
  std::vector<uint8_t> moved;
  forEachPage(file, pages, [&](uint32_t page, std::span<const uint8_t> bytes) {
    // A page counts only if it is a data page whose owning TDEF page is this table's, as a table
    // scan decides.
    if (bytes[0] != page_type::kData || readU32(bytes, layout.dataTdefPage) != table.firstPage()) {
      if (skipped) skipped(page);
      return;
    }
    const uint16_t rows = pageRowCount(layout, bytes);
    for (uint16_t row = 0; row < rows; ++row) {
      const RowSlot slot = readRowSlot(layout, bytes, row);
      if (slot.deleted) continue;
      if (!slot.overflowPointer) {
        visit({page, row}, slot.bytes);
        continue;
      }
      // An overflowed slot holds only a 4-byte row pointer to where the row now lives; the id
      // passed to visit stays the original slot.
      const RowPointer target = RowPointer::decode(readU32(slot.bytes, 0));
      if (target.page == 0 || target.page >= file.pageCount())
        throwCorrupt("an overflow pointer leads outside the file");
      std::span<const uint8_t> copy = readLiveRow(layout, file.read(target.page), table.firstPage(), target, true);
      // The moved row is copied into a buffer that is reused from row to row, so visit gets bytes
      // held by this function.
      moved.assign(copy.begin(), copy.end());
      visit({page, row}, moved);
    }
  });
}

void forEachPage(PageFile& file, const std::vector<uint32_t>& pages, const PageVisitor& visit) {
  const uint32_t pageSize = file.pageSize();
  std::vector<uint8_t> run;
  for (size_t first = 0; first < pages.size();) {
    // Only a run's first page is range-checked here. A later page outside the file ends the
    // current run and is rejected when it starts the next one.
    if (pages[first] >= file.pageCount())
      throwCorrupt("a usage map lists page " + std::to_string(pages[first]) + ", outside the file");
    size_t end = first + 1;
    // A run grows while page numbers step by one, up to kRunPages, so pages 5, 6, 7, 9 give one
    // read of three pages and one read of one page.
    while (end < pages.size() && end - first < kRunPages && pages[end] == pages[end - 1] + 1 &&
           pages[end] < file.pageCount())
      ++end;
    run.resize((end - first) * pageSize);
    file.readPages(pages[first], run);
    for (size_t i = first; i < end; ++i)
      visit(pages[i], std::span<const uint8_t>(run).subspan((i - first) * pageSize, pageSize));
    first = end;
  }
}

DataPageAppender::DataPageAppender(PageStore& store, const TableDefinition& table)
    : store_(store),
      table_(table),
      owned_(table.usedPagesPointer),
      withRoom_(table.freePagesPointer),
      image_(store.pageSize(), 0) {}

RowId DataPageAppender::append(std::span<const uint8_t> bytes) {
  const Layout& layout = layoutFor(store_.format());
  if (bytes.size() > maxRowSize(layout)) throw Error(err::kFieldTooSmall, "A row is larger than a data page holds.");
  DataPage data(image_, layout);
  // A new page starts when none is open or when the row does not fit, and the full page is written
  // before its image is reused.
  if (page_ == 0 || !data.fits(bytes.size())) {
    if (page_ != 0) writeCurrent();
    page_ = store_.allocate();
    data.initialize(table_.firstPage());
    owned_.add(page_);
  }
  const std::optional<uint16_t> row = data.append(bytes);
  // Since the size check above guarantees a row fits an empty page, a refusal after a new page is
  // treated as corruption.
  if (!row) throw Error(err::kDatabaseCorrupt, "A fresh data page refused a row that fits.");
  return {page_, *row};
}

void DataPageAppender::finish() {
  if (page_ != 0) writeCurrent();
  // Resetting page_ stops a second finish() from writing the page again.
  page_ = 0;
  owned_.write(store_);
  withRoom_.write(store_);
}

void DataPageAppender::writeCurrent() {
  const Layout& layout = layoutFor(store_.format());
  store_.write(page_, image_);
  // A page enters the free-space map only if the table has such a map and at least kNearlyFull
  // bytes remain free.
  if (table_.freePagesPointer != 0 && DataPage(image_, layout).freeSpace() >= kNearlyFull) withRoom_.add(page_);
}

void RowIdMap::add(RowId from, RowId to) {
  // pageStarts_ keeps one entry per page from firstPage_ to the current page, plus a final end.
  // The next-to-last entry is the current page's start.
  if (pageStarts_.empty()) {
    firstPage_ = from.page;
    pageStarts_.assign(2, 0);
  } else if (from.page < firstPage_ + pageStarts_.size() - 2) {
    throw Error(err::kDatabaseCorrupt, "Rows were copied out of order.");
  }
  // Pages passed over hold no slots.
  while (firstPage_ + pageStarts_.size() - 2 < from.page) pageStarts_.push_back(pageStarts_.back());
  const size_t slot = size_t{pageStarts_[pageStarts_.size() - 2]} + from.row;
  // A row not past the last one recorded lands before the end, so a duplicate or a descending row
  // raises here.
  if (slot < pageStarts_.back()) throw Error(err::kDatabaseCorrupt, "Rows were copied out of order.");
  ids_.resize(slot + 1, kAbsent);
  // find() splits the new id at the same 8-bit boundary.
  ids_[slot] = to.page << 8 | to.row;
  pageStarts_.back() = static_cast<uint32_t>(slot + 1);
  ++count_;
}

std::optional<RowId> RowIdMap::find(RowId from) const {
  const size_t at = size_t{from.page} - firstPage_;
  if (from.page < firstPage_ || at + 1 >= pageStarts_.size()) return std::nullopt;
  const size_t slot = size_t{pageStarts_[at]} + from.row;
  // A slot inside the page's range that was never filled still holds kAbsent, so a skipped row
  // reads as not copied.
  if (slot >= pageStarts_[at + 1] || ids_[slot] == kAbsent) return std::nullopt;
  return RowId{ids_[slot] >> 8, static_cast<uint16_t>(ids_[slot] & 0xFF)};
}

void RowIdMap::findAll(std::span<const RowId> from, std::span<std::optional<RowId>> to) const {
  // Each look-up reads its page's start and then its slot: first every
  // page start is asked for, then every slot, then the answers are read.
  for (const RowId& id : from) {
    const size_t at = size_t{id.page} - firstPage_;
    if (id.page >= firstPage_ && at < pageStarts_.size()) __builtin_prefetch(pageStarts_.data() + at);
  }
  for (const RowId& id : from) {
    const size_t at = size_t{id.page} - firstPage_;
    if (id.page < firstPage_ || at + 1 >= pageStarts_.size()) continue;
    const size_t slot = size_t{pageStarts_[at]} + id.row;
    if (slot < ids_.size()) __builtin_prefetch(ids_.data() + slot);
  }
  // The answers come from find(), so the result is the same as calling it one id at a time.
  for (size_t i = 0; i < from.size(); ++i) to[i] = find(from[i]);
}

namespace {

// Whether the first to.columns.size() columns of `from` are laid out as
// those of `to`, none of them a long value.
bool sameLeadingColumns(const TableDefinition& from, const TableDefinition& to) {
  if (to.columns.size() > from.columns.size()) return false;
  for (size_t i = 0; i < to.columns.size(); ++i) {
    const ColumnInfo& a = from.columns[i];
    const ColumnInfo& b = to.columns[i];
    // Any long-value column fails the check, even one laid out the same in both tables.
    if (a.isLongValue() || a.def.type != b.def.type || a.number != b.number || a.varIndex != b.varIndex ||
        a.fixedOffset != b.fixedOffset || a.length != b.length || a.flags != b.flags)
      return false;
  }
  return true;
}

}  // namespace

bool sameRowLayout(const TableDefinition& from, const TableDefinition& to) {
  // Besides the per-column checks, both tables must agree on column count, maxColumns and
  // varColumns.
  return from.columns.size() == to.columns.size() && from.maxColumns == to.maxColumns &&
         from.varColumns == to.varColumns && sameLeadingColumns(from, to);
}

bool leadingRowLayout(const TableDefinition& from, const TableDefinition& to) {
  // The target must have strictly fewer columns, so identical layouts go to sameRowLayout instead.
  return to.columns.size() < from.columns.size() && sameLeadingColumns(from, to);
}

}  // namespace jet
