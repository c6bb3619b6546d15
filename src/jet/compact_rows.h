// The pieces compaction streams a table through: the stored rows of a table
// in physical order, data pages filled one after another, the map from old
// row ids to new ones, a page store that writes without undo images, and
// usage maps filled in one pass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/tdef.h"

namespace jet {

// Writes go straight to the page file, without the first page images a
// transaction keeps (the page file writes back in batches, so memory stays
// bounded); pages it allocates are taken out of the global usage map. For
// filling a new file that nobody reads before it is complete.
class DirectPageStore final : public PageStore {
 public:
  explicit DirectPageStore(PageFile& file) : file_(file) {}

  Format format() const override { return file_.format(); }
  uint32_t pageSize() const override { return file_.pageSize(); }
  uint32_t pageCount() const override { return file_.pageCount(); }
  std::span<const uint8_t> read(uint32_t page) override { return file_.read(page); }
  void write(uint32_t page, std::span<const uint8_t> data) override { file_.write(page, data); }
  uint32_t allocate() override;
  void release(uint32_t page) override { file_.release(page); }

 private:
  PageFile& file_;
};

// Pages to enter one usage map, gathered while they are written and set in
// one pass at the end: each page of the map is read and written once, not
// once for every page added.
class UsageMapAdditions {
 public:
  // `mapPointer`: the map row's pointer, as a TDEF stores it.
  explicit UsageMapAdditions(uint32_t mapPointer) : mapPointer_(mapPointer) {}

  void add(uint32_t page) { pages_.push_back(page); }
  // Sets the bits of the pages added since the last call. An inline map
  // that can no longer cover its pages becomes a reference map in the same
  // row, as one page at a time would turn it. Raises 3049 when the pointer
  // does not lead to a map row, and for a page beyond what a reference map
  // can cover.
  void write(PageStore& store);

 private:
  uint32_t mapPointer_;
  std::vector<uint32_t> pages_;
};

// Whether rows stored for `from` read the same under `to` (tables of files
// of one format): every column at the same number, slot and offset, with the
// same type, size and flags. A memo or OLE column rules it out, since its
// values on long-value pages would have to move too.
bool sameRowLayout(const TableDefinition& from, const TableDefinition& to);
// Whether `to` has fewer columns than `from`, laid out as the first of
// them: a row of `from` cut down to those columns, their stored bytes as
// they are, is a row of `to` (RowEncoder::encodeStored).
bool leadingRowLayout(const TableDefinition& from, const TableDefinition& to);

// Calls visit(page, bytes) for each of `pages` in turn, reading runs of
// neighbouring pages in one call and past the cache (pages read once here:
// pushing the cache's pages out for them would only slow what comes next).
// Raises 3049 for a page outside the file.
using PageVisitor = std::function<void(uint32_t page, std::span<const uint8_t> bytes)>;
void forEachPage(PageFile& file, const std::vector<uint32_t>& pages, const PageVisitor& visit);

// Calls `visit` with each live row of the table in physical order (the
// owned-pages map ascending, rows in slot order): the id a reader knows the
// row by and its stored bytes, taken from the moved copy for an overflowed
// row. Pages the map lists that are not data pages of the table are
// skipped, as a scan skips them, and named to `skipped` when given. Raises
// 3049 as a scan does.
using StoredRowVisitor = std::function<void(RowId id, std::span<const uint8_t> bytes)>;
void forEachStoredRow(PageFile& file, const TableDefinition& table, const StoredRowVisitor& visit,
                      const std::function<void(uint32_t page)>& skipped = {});
// The pages of the table's owned-pages map, ascending: those the scan above
// visits. Raises 3049 as the scan does when the map cannot be read.
std::vector<uint32_t> storedRowPages(PageFile& file, const TableDefinition& table);
// Another read-only opening of `file`, for a thread of its own reading the
// same pages; none when the system refuses one (the work then stays with
// the threads that have a file).
std::unique_ptr<PageFile> openAgain(const PageFile& file);
// The scan above over `pages` alone, a run of storedRowPages(): readers of
// their own can share a table's scan out between them.
void forEachStoredRow(PageFile& file, const TableDefinition& table, const std::vector<uint32_t>& pages,
                      const StoredRowVisitor& visit, const std::function<void(uint32_t page)>& skipped = {});

// Appends rows to fresh data pages of one table, each page written once
// when full; at finish() the pages enter the table's owned-pages map, and
// those left with room its free-space map.
class DataPageAppender {
 public:
  // REQUIRES: `store` and `table` outlive the appender.
  DataPageAppender(PageStore& store, const TableDefinition& table);

  // Places the row's bytes; returns its id. Raises 3163 when the row is
  // larger than a page holds.
  RowId append(std::span<const uint8_t> bytes);
  // Writes the last page and the usage maps. Call once, last.
  void finish();

 private:
  void writeCurrent();

  PageStore& store_;
  const TableDefinition& table_;
  UsageMapAdditions owned_;
  UsageMapAdditions withRoom_;
  std::vector<uint8_t> image_;
  uint32_t page_ = 0;  // the page being filled, 0 = none yet
};

// Where each copied row went, for rows copied in physical order: 4 bytes
// per row slot of the source pages that held copied rows, plus 4 per page
// from the first such page to the last. An index's entries ask in key
// order, which jumps across the rows and so misses the cache at nearly
// every look-up: findAll() lets a batch of look-ups wait for memory at once
// rather than one after another.
class RowIdMap {
 public:
  // Records that the row `from` now lives at `to`.
  // REQUIRES: `from` ascends (page, then row) from one call to the next.
  void add(RowId from, RowId to);
  // The new id of `from`; nullopt when that row was not copied.
  std::optional<RowId> find(RowId from) const;
  // find() of each of `from` into `to`.
  // REQUIRES: to.size() == from.size().
  void findAll(std::span<const RowId> from, std::span<std::optional<RowId>> to) const;
  size_t size() const { return count_; }

 private:
  static constexpr uint32_t kAbsent = 0;  // no row lives on page 0

  // The place in ids_ of row 0 of source page firstPage_ + i, or of where
  // it would be; a page's slots end where the next page's begin, the last
  // page's at the final element.
  uint32_t firstPage_ = 0;
  std::vector<uint32_t> pageStarts_;
  std::vector<uint32_t> ids_;  // new page << 8 | row, or kAbsent
  size_t count_ = 0;
};

}  // namespace jet
