// Emptying a table in one change (DELETE without WHERE): instead of one
// row removal per row, with a descent per index per row, the table lets go
// of all its pages at once.
//
// One WriteTransaction, whose size does not grow with the table's: the
// table's own usage maps are cleared (a reference map keeps its bitmap
// pages, all bits clear), every index root becomes an empty leaf (the form
// Jet gives an empty index) with only itself left in the index's map, the
// LVAL rows the table's memo and OLE values hold are deleted, the TDEF
// counts no row (the autonumber counter stays, as Jet keeps it), and every
// page let go is marked free in the global usage map. The data, index and
// long-value pages themselves are only read in it. Once it has committed
// the table is empty; the pages let go are then handed to the page file
// for reuse, outside any change: they read as zeros at once and are zeroed
// on disk after the next flush's commit point, neither journaled nor
// written before it (see page_file.h), so that emptying a table does not
// write it twice.
#include <algorithm>
#include <exception>
#include <future>
#include <vector>

#include "jet/bytes.h"
#include "jet/compact_rows.h"
#include "jet/error.h"
#include "jet/long_value_space.h"
#include "jet/row_slot.h"
#include "jet/table_impl.h"
#include "jet/tdef_writer.h"
#include "jet/index/btree.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"
#include "jet/write_transaction.h"

namespace jet {
namespace {

std::vector<uint32_t> pagesInMap(PageStore& store, uint32_t pointer) {
  const RowPointer at = RowPointer::decode(pointer);
  if (at.page == 0 || at.page >= store.pageCount()) throwCorrupt("a usage map pointer leads outside the file");
  auto holder = store.read(at.page);
  const std::vector<uint8_t> image(holder.begin(), holder.end());
  if (image[0] != page_type::kData)
    throwCorrupt("the usage map pointer leads to page " + std::to_string(at.page) + ", not a data page");
  const RowSlot slot = readRowSlot(layoutFor(store.format()), image, at.row);
  if (slot.deleted || slot.bytes.empty()) throwCorrupt("a usage map row is missing");
  return UsageMap::decode(slot.bytes, store).pages();
}

bool ownedPage(std::span<const uint8_t> page, const Layout& layout, uint32_t tdefPage, bool index) {
  const bool kind = index ? page[0] == page_type::kIndexNode || page[0] == page_type::kIndexLeaf
                          : page[0] == page_type::kData;
  return kind && readU32(page, layout.dataTdefPage) == tdefPage;
}

bool hasLongValueColumn(const TableDefinition& table) {
  return std::any_of(table.columns.begin(), table.columns.end(),
                     [](const ColumnInfo& c) { return c.isLongValue(); });
}

// Pages read by one thread, at most this many threads at once.
constexpr size_t kPagesPerPart = 1024;
constexpr size_t kMostParts = 4;

// Visits the pages as forEachPage does; a long list in parts, read by
// threads at once: emptying a large table reads every page it had, and the
// reading is most of its work. `visit` is given the part a page belongs to
// and must touch nothing shared. Parts are runs of `pages` in order, so
// that what the parts collect joins in the order of the pages, and the
// error raised is the one a single pass would meet first. Only reads the
// file, which nothing else uses meanwhile.
template <class Part>
std::vector<Part> visitInParts(PageFile& file, const std::vector<uint32_t>& pages,
                               const std::function<void(Part&, uint32_t, std::span<const uint8_t>)>& visit) {
  const size_t parts = std::clamp<size_t>(pages.size() / kPagesPerPart, 1, kMostParts);
  std::vector<Part> results(parts);
  const auto visitPart = [&](size_t i) {
    const std::vector<uint32_t> part(pages.begin() + static_cast<std::ptrdiff_t>(pages.size() * i / parts),
                                     pages.begin() + static_cast<std::ptrdiff_t>(pages.size() * (i + 1) / parts));
    forEachPage(file, part, [&](uint32_t page, std::span<const uint8_t> bytes) { visit(results[i], page, bytes); });
  };
  if (parts == 1) {
    visitPart(0);
    return results;
  }
  std::vector<std::future<void>> running;
  for (size_t i = 0; i < parts; ++i) running.push_back(std::async(std::launch::async, visitPart, i));
  // Every part ends before anything is raised: they read this frame's data.
  std::exception_ptr first;
  for (std::future<void>& part : running) {
    try {
      part.get();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  return results;
}

// What the table's data pages hold: the pages that are the table's (a page
// the map still lists after another table took it is not), its live rows,
// and the memo and OLE values stored outside them.
struct StoredRows {
  std::vector<uint32_t> pages;
  uint32_t rows = 0;
  std::vector<StoredLongValue> longValues;
};

StoredRows storedRows(WriteTransaction& tx, const TableDefinition& table, const std::vector<uint32_t>& listed) {
  const Layout& layout = tx.layout();
  const bool longValues = hasLongValueColumn(table);
  struct Part {
    std::vector<uint32_t> pages;
    uint32_t rows = 0;
    std::vector<RowId> holders;
  };
  const std::vector<Part> parts = visitInParts<Part>(
      tx.file(), listed, [&](Part& out, uint32_t page, std::span<const uint8_t> bytes) {
        if (!ownedPage(bytes, layout, table.firstPage(), false)) return;
        out.pages.push_back(page);
        const uint16_t count = pageRowCount(layout, bytes);
        for (uint16_t row = 0; row < count; ++row) {
          const RowSlot slot = readRowSlot(layout, bytes, row);
          if (slot.deleted) continue;
          ++out.rows;
          if (!longValues) continue;
          RowId holder{page, row};
          if (slot.overflowPointer) {
            const RowPointer target = RowPointer::decode(readU32(slot.bytes, 0));
            holder = {target.page, target.row};
          }
          out.holders.push_back(holder);
        }
      });
  StoredRows out;
  for (const Part& part : parts) {
    out.pages.insert(out.pages.end(), part.pages.begin(), part.pages.end());
    out.rows += part.rows;
  }
  // Reading a row's values reads other pages, so the rows are gone through
  // once the pages are.
  for (const Part& part : parts)
    for (RowId holder : part.holders)
      for (StoredLongValue& value : longValuesOfRow(tx, table, holder)) out.longValues.push_back(std::move(value));
  return out;
}

// Pages the table cannot do without whatever its maps list: its TDEF
// pages, its index roots, and the pages holding its map rows.
std::vector<uint32_t> structuralPages(PageStore& store, const TableDefinition& table) {
  std::vector<uint32_t> pages = table.pages;
  auto holderOf = [&pages](uint32_t pointer) {
    if (pointer != 0) pages.push_back(RowPointer::decode(pointer).page);
  };
  holderOf(table.usedPagesPointer);
  holderOf(table.freePagesPointer);
  for (const RealIndexInfo& index : table.realIndexes) {
    pages.push_back(index.firstPage);
    holderOf(index.usedPagesPointer);
  }
  std::vector<uint32_t> chain;
  const std::vector<uint8_t> joined = joinTableDefinitionPages(store, table.firstPage(), chain);
  for (const LongValueColumnMaps& maps : readLongValueColumnMaps(layoutFor(store.format()), table, joined)) {
    holderOf(maps.usedPagesPointer);
    holderOf(maps.freePagesPointer);
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Gives the pages let go to the page file for reuse. The table is empty
// already; releasing them keeps the rule that a free page holds nothing (so
// no row id or scan left over from before reads a row of the old table, and
// no row of it stays in the file). Releasing writes nothing.
void releaseFreedPages(PageFile& file, const std::vector<uint32_t>& pages) {
  for (uint32_t page : pages) file.release(page);
}

}  // namespace

uint32_t TableImpl::removeAll() {
  TableDefinition& table = definition_;
  const TableDefinition before = table;
  const uint32_t tdefPage = table.firstPage();
  std::vector<uint32_t> freed;
  uint32_t removed = 0;
  try {
    WriteTransaction tx(file_);
    const Layout& layout = file_.layout();
    std::vector<uint32_t> listed;
    StoredRows rows;
    try {
      listed = pagesInMap(tx, table.usedPagesPointer);
      rows = storedRows(tx, table, listed);
      // As a scan would find, rows missing from the pages are damage.
      if (table.tableType == table_type::kUser && rows.rows != table.rowCount)
        throwCorrupt(rowCountMismatch(table.rowCount, rows.rows));
    } catch (const Error& e) {
      file_.rethrowNotingDamage(e, "table '" + name_ + "': ");
    }
    removed = rows.rows;
    freed = std::move(rows.pages);
    deleteLongValueRows(tx, table, rows.longValues, freed);

    for (const RealIndexInfo& index : table.realIndexes) {
      if (index.usedPagesPointer != 0) {
        std::vector<uint32_t> others = pagesInMap(tx, index.usedPagesPointer);
        std::erase(others, index.firstPage);
        setPagesInUsageMap(tx, layout, index.usedPagesPointer, others, false);
        std::erase_if(others, [&tx](uint32_t page) { return page >= tx.pageCount(); });
        const std::vector<std::vector<uint32_t>> owned = visitInParts<std::vector<uint32_t>>(
            file_, others, [&](std::vector<uint32_t>& out, uint32_t page, std::span<const uint8_t> bytes) {
              if (ownedPage(bytes, layout, tdefPage, true)) out.push_back(page);
            });
        for (const std::vector<uint32_t>& part : owned) freed.insert(freed.end(), part.begin(), part.end());
      }
      BTree::initializeEmpty(tx, index.firstPage, tdefPage);
    }
    setPagesInUsageMap(tx, layout, table.usedPagesPointer, listed, false);
    if (table.freePagesPointer != 0)
      setPagesInUsageMap(tx, layout, table.freePagesPointer, pagesInMap(tx, table.freePagesPointer), false);
    table.rowCount = 0;
    writeTableCounters(tx, layout, table);

    std::sort(freed.begin(), freed.end());
    freed.erase(std::unique(freed.begin(), freed.end()), freed.end());
    const std::vector<uint32_t> kept = structuralPages(tx, table);
    std::erase_if(freed, [&kept](uint32_t page) {
      return page < 2 || std::binary_search(kept.begin(), kept.end(), page);
    });
    markPagesFreeInGlobalMap(tx, layout, freed);
    tx.commit();
  } catch (...) {
    table = before;
    throw;
  }
  ++changes_;
  releaseFreedPages(file_, freed);
  return removed;
}

}  // namespace jet
