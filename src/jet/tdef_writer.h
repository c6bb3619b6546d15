// Writing table definitions: encoding a TableDefinition into TDEF bytes and
// pages, and updating the counters of an existing TDEF in place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format.h"
#include "jet/page_store.h"
#include "jet/tdef.h"

namespace jet {

// A memo or OLE column's own pair of usage maps, listed after the index
// names (the list ends with column number 0xFFFF).
struct LongValueColumnMaps {
  uint16_t columnNumber = 0;
  uint32_t usedPagesPointer = 0;
  uint32_t freePagesPointer = 0;
};

// The joined definition bytes (first page header included) for `table`.
std::vector<uint8_t> encodeTableDefinition(const Layout& layout, const TableDefinition& table,
                                           const std::vector<LongValueColumnMaps>& longValueMaps);

// The long-value column maps listed at the end of a stored definition.
// Raises 3049 when the list runs past the end.
std::vector<LongValueColumnMaps> readLongValueColumnMaps(const Layout& layout,
                                                         const TableDefinition& table,
                                                         std::span<const uint8_t> joined);

// Writes joined definition bytes over `pages` (extended with newly allocated
// pages when the definition needs more, the spare ones released), linking
// them by next-page pointers. Continuation pages are written before the
// page that points at them. REQUIRES: !pages.empty().
void writeTableDefinitionPages(PageStore& store, const Layout& layout,
                               std::span<const uint8_t> joined, std::vector<uint32_t>& pages);

// Stores the row count and next autonumber of `table` in its first TDEF
// page.
void writeTableCounters(PageStore& store, const Layout& layout, const TableDefinition& table);

}  // namespace jet
