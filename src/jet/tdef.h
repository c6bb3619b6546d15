// Table definitions (TDEF pages): the model of a table as stored, shared by
// the reader and the writer.
//
// A TDEF may span several pages linked by the next-page field at offset 4;
// the definition is the first page followed by the bytes after the 8-byte
// header of each continuation page. Its parts, in order: the fixed block
// (row count, autonumber, column and index counts, usage map pointers), a
// row-count statistic per real index, the column entries, the column names,
// the real index definitions, the logical index definitions, the logical
// index names.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/format.h"
#include "jet/page_store.h"

namespace jet {

struct ColumnInfo {
  ColumnDef def;             // name, type, size and flags as DAO reports them
  uint16_t number = 0;       // col_num: the column's bit in a row's null mask
  uint16_t id = 0;           // col_id: never reused after a column is deleted
  uint16_t varIndex = 0;     // offset_V: slot in a row's variable offset table
  uint16_t fixedOffset = 0;  // offset_F: start within the fixed data
  uint16_t length = 0;       // col_len: stored size (0 for Memo and OLE)
  uint8_t flags = 0;         // column_flag bits
  uint8_t extFlags = 0;      // column_ext_flag bits (Jet4)
  uint16_t misc = 0;         // Numeric: precision, scale; text: sort order / code page
  uint16_t sortOrder = 0;    // Jet3 text: sort order (Jet4 keeps it in misc)

  bool fixed() const { return (flags & column_flag::kFixed) != 0; }
  bool isLongValue() const { return def.type == ColumnType::Memo || def.type == ColumnType::OLE; }
};

struct RealIndexColumn {
  uint16_t columnNumber = 0;  // col_num of the indexed column
  bool ascending = true;
};

struct RealIndexInfo {
  std::vector<RealIndexColumn> columns;  // at most 10
  uint32_t usedPagesPointer = 0;         // row pointer to the index's usage map
  uint32_t firstPage = 0;                // root page of the B-tree
  uint8_t flags = 0;                     // index_flag bits
  uint32_t rowCountStat = 0;             // loosely kept statistic
};

struct LogicalIndexInfo {
  std::string name;
  uint32_t number = 0;     // logical index number (may have gaps)
  uint32_t realIndex = 0;  // position in TableDefinition::realIndexes
  uint8_t type = index_type::kNormal;
  uint8_t relTableType = 0;
  uint32_t relIndex = 0xFFFFFFFF;
  uint32_t relTablePage = 0;
  uint8_t cascadeUpdates = 0;
  uint8_t cascadeDeletes = 0;
};

struct TableDefinition {
  std::vector<uint32_t> pages;   // TDEF pages, first to last
  uint32_t rowCount = 0;
  uint32_t autonumber = 0;       // next autonumber value
  uint8_t tableType = table_type::kUser;
  uint16_t maxColumns = 0;       // highest column count a row may carry
  uint16_t varColumns = 0;       // variable column slots (deleted ones kept)
  // Columns in table order (ascending col_num).
  std::vector<ColumnInfo> columns;
  std::vector<RealIndexInfo> realIndexes;
  std::vector<LogicalIndexInfo> logicalIndexes;  // in stored order
  uint32_t usedPagesPointer = 0;  // row pointer to the owned-pages map
  uint32_t freePagesPointer = 0;  // row pointer to the free-space map

  uint32_t firstPage() const { return pages.empty() ? 0 : pages.front(); }
};

// Reads the TDEF chain starting at `page`. Raises 3049 when the page is not
// a TDEF, the chain loops or leaves the file, or a count or offset is
// impossible.
TableDefinition readTableDefinition(PageStore& store, uint32_t page);

// Parses a definition already joined from its pages (see above).
TableDefinition parseTableDefinition(Format format, std::span<const uint8_t> bytes);

// The definition's bytes joined from its page chain; `pages` receives the
// chain. Raises 3049 as readTableDefinition does.
std::vector<uint8_t> joinTableDefinitionPages(PageStore& store, uint32_t page,
                                              std::vector<uint32_t>& pages);

}  // namespace jet
