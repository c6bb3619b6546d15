// Writing a new table into a file: column layout, TDEF pages, the usage-map
// rows the TDEF points at, and an empty B-tree root per index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/format.h"
#include "jet/page_store.h"
#include "jet/tdef.h"

namespace jet {

// Hands out empty inline usage-map rows (type 0, first page 0, a zero
// bitmap) on map-holder data pages of its own, opening a new holder page
// when the current one is full. Holder pages belong to no table (owner 0).
class MapRowSource {
 public:
  MapRowSource(PageStore& store, const Layout& layout);
  // A row pointer to a new empty map row, already written.
  uint32_t newMapRow();

 private:
  PageStore& store_;
  const Layout& layout_;
  uint32_t page_ = 0;
};

// Column entries for new columns in the given order: numbers and ids from
// 0, fixed columns packed in order (Yes/No columns take no fixed bytes:
// their value lives in the null mask), variable slots in order. Jet4 text
// and memo columns store compressed text, as Access's default "Unicode
// Compression" does. Raises 3421 for a column type the engine cannot create.
std::vector<ColumnInfo> layoutNewColumns(Format format, const std::vector<ColumnDef>& columns);

struct NewIndex {
  std::string name;
  std::vector<RealIndexColumn> columns;
  uint8_t flags = 0;  // index_flag bits
  uint8_t type = index_type::kNormal;
};

// The real and logical index entries of `index` added to `table`, with a
// fresh empty root page and an index usage map row from `maps`.
void addNewIndex(PageStore& store, const Layout& layout, TableDefinition& table,
                 const NewIndex& index, MapRowSource& maps);

// Writes a new table whose first TDEF page is `tdefPage` (allocated by the
// caller): its usage maps (one pair per table and per memo / OLE column),
// empty index roots, then the TDEF itself, so that nothing points at a page
// not yet written. Returns the definition as stored.
TableDefinition writeNewTable(PageStore& store, const Layout& layout, uint32_t tdefPage,
                              std::vector<ColumnInfo> columns, const std::vector<NewIndex>& indexes,
                              uint8_t tableType, MapRowSource& maps);

}  // namespace jet
