// The on-disk layout of Jet3 (2 KB pages) and Jet4 (4 KB pages) files: one
// table of offsets and sizes per version, shared by every reader and writer,
// so no layer above needs to ask which version it is handling.
//
// All multi-byte integers are little-endian. A "page pointer" to a row is
// 4 bytes: the row number in the low byte, the page number in the upper
// three bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/database.h"

namespace jet {

// First byte of every page.
namespace page_type {
inline constexpr uint8_t kDatabaseHeader = 0x00;
inline constexpr uint8_t kData = 0x01;
inline constexpr uint8_t kTableDef = 0x02;
inline constexpr uint8_t kIndexNode = 0x03;
inline constexpr uint8_t kIndexLeaf = 0x04;
inline constexpr uint8_t kUsageMap = 0x05;
}  // namespace page_type

// Row offset table entries on data pages: the low 13 bits are the row's start
// within the page; the high bits flag deleted rows and rows that hold only a
// 4-byte pointer to their moved copy on another page.
namespace row_flag {
inline constexpr uint16_t kOffsetMask = 0x1FFF;
inline constexpr uint16_t kOverflowPointer = 0x4000;
inline constexpr uint16_t kDeleted = 0x8000;
}  // namespace row_flag

// Column flag byte of a TDEF column entry.
namespace column_flag {
inline constexpr uint8_t kFixed = 0x01;
inline constexpr uint8_t kUpdatable = 0x02;
inline constexpr uint8_t kAutoLong = 0x04;
inline constexpr uint8_t kAutoGuid = 0x40;
inline constexpr uint8_t kHyperlink = 0x80;
}  // namespace column_flag

// Jet4 only: second column flag byte.
namespace column_ext_flag {
inline constexpr uint8_t kCompressedUnicode = 0x01;
}  // namespace column_ext_flag

// Flag byte of a real index.
namespace index_flag {
inline constexpr uint8_t kUnique = 0x01;
inline constexpr uint8_t kIgnoreNulls = 0x02;
inline constexpr uint8_t kRequired = 0x08;
}  // namespace index_flag

// Index type byte of a logical index.
namespace index_type {
inline constexpr uint8_t kNormal = 0x00;
inline constexpr uint8_t kPrimary = 0x01;
inline constexpr uint8_t kForeign = 0x02;
}  // namespace index_type

// Long value (memo / OLE) header in a row, 12 bytes: a 32-bit field whose top
// two bits give the storage kind and low 30 bits the total length, a page
// pointer to the first LVAL row, and 4 bytes of write stamp.
namespace long_value {
inline constexpr size_t kHeaderSize = 12;
inline constexpr uint32_t kLengthMask = 0x3FFFFFFF;
inline constexpr uint32_t kKindMask = 0xC0000000;
inline constexpr uint32_t kInline = 0x80000000;      // data follows the header
inline constexpr uint32_t kSinglePage = 0x40000000;  // one LVAL row holds it all
inline constexpr uint32_t kMultiPage = 0x00000000;   // chain of LVAL rows, each
                                                     // led by a next-row pointer
}  // namespace long_value

// Table type byte of a TDEF.
namespace table_type {
inline constexpr uint8_t kUser = 0x4E;
inline constexpr uint8_t kSystem = 0x53;
}  // namespace table_type

// Obfuscation of the header page: RC4 with this 4-byte key (little-endian)
// over a block starting at 0x18.
inline constexpr uint32_t kHeaderRc4Key = 0x6B39DAC7;

// The catalog's table definition always sits on page 2.
inline constexpr uint32_t kCatalogTdefPage = 2;

struct Layout {
  Format format;
  uint32_t pageSize;

  // Database header page (page 0).
  size_t headerMagicSize;          // 0x00: 00 01 00 00
  size_t headerEngineName;         // 0x04: "Standard Jet DB"
  size_t headerVersion;            // 0x14: 0 = Jet3, 1 = Jet4
  size_t headerObfuscatedStart;    // 0x18
  size_t headerObfuscatedLength;   // 126 / 128 bytes under RC4
  size_t headerSortOrder;          // 2 bytes (Jet3) / 4 bytes (Jet4)
  size_t headerCodePage;           // 2 bytes
  size_t headerDatabaseKey;        // 4 bytes; non-zero means encrypted pages
  size_t headerPassword;           // 20 / 40 bytes
  size_t headerPasswordLength;

  // Data page: type, 1, free space (2), owning TDEF page (4), [Jet4: write
  // stamp (4)], row count (2), then a 2-byte offset per row.
  size_t dataFreeSpace;
  size_t dataTdefPage;
  size_t dataRowCount;
  size_t dataRowTable;

  // Row: column count, fixed data, variable data, [Jet3: jump table], eod,
  // variable offset table (reversed), variable count, null mask at the end.
  size_t rowCountSize;   // size of the column count, eod, offsets and var count

  // TDEF page: type, 1, tdef_id / free space (2), next TDEF page (4); then
  // the definition block.
  size_t tdefNextPage;
  size_t tdefLength;
  size_t tdefRowCount;
  size_t tdefAutonumber;
  size_t tdefTableType;
  size_t tdefMaxColumns;
  size_t tdefVarColumns;
  size_t tdefColumnCount;
  size_t tdefLogicalIndexCount;
  size_t tdefRealIndexCount;
  size_t tdefUsedPages;   // page pointer to the owned-pages usage map row
  size_t tdefFreePages;   // page pointer to the pages-with-space usage map row
  size_t tdefBlockEnd;    // real index row counts start here

  size_t realIndexCountEntrySize;  // per real index: row count statistics

  // Column entry.
  size_t columnEntrySize;
  size_t columnType;
  size_t columnNumber;
  size_t columnVarIndex;
  size_t columnId;
  size_t columnMisc;       // Numeric: precision, scale; text: sort order / code page
  size_t columnFlags;
  size_t columnExtFlags;   // Jet4 only (0 when absent)
  size_t columnFixedOffset;
  size_t columnLength;

  // Names (columns and indexes): length prefix, then code-page bytes (Jet3)
  // or UCS-2 (Jet4).
  size_t nameLengthSize;

  // Real index definition.
  size_t realIndexEntrySize;
  size_t realIndexColumns;      // 10 x (column number 2, order 1); 0xFFFF = unused
  size_t realIndexUsedPages;
  size_t realIndexFirstPage;
  size_t realIndexFlags;

  // Logical index definition.
  size_t logicalIndexEntrySize;
  size_t logicalIndexNumber;
  size_t logicalIndexRealIndex;
  size_t logicalIndexRelTableType;
  size_t logicalIndexRelIndex;
  size_t logicalIndexRelTablePage;
  size_t logicalIndexCascadeUpdates;
  size_t logicalIndexCascadeDeletes;
  size_t logicalIndexType;

  // Usage map page (type 0x05): 4-byte header, then a bitmap.
  size_t usageMapPageHeader;
  // Inline usage map row: type (1), first page (4), bitmap.
  size_t inlineMapHeader;

  // Index pages: where the entry bitmap starts and where the first entry is.
  size_t indexEntryMask;
  size_t indexFirstEntry;

  // Text columns store at most this many bytes.
  size_t textStorageUnit;  // bytes per character on disk, before compression

  bool jet4() const { return format == Format::Jet4; }
};

inline constexpr size_t kRealIndexColumnSlots = 10;

inline constexpr Layout kJet3Layout{
    Format::Jet3, 2048,
    4, 0x04, 0x14, 0x18, 126, 0x3A, 0x3C, 0x3E, 0x42, 20,
    2, 4, 8, 10,
    1,
    4, 8, 12, 16, 20, 21, 23, 25, 27, 31, 35, 39, 43,
    8,
    18, 0, 1, 3, 5, 11, 13, 0, 14, 16,
    1,
    39, 0, 30, 34, 38,
    20, 0, 4, 8, 9, 13, 17, 18, 19,
    4, 5,
    0x16, 0xF8,
    1};

inline constexpr Layout kJet4Layout{
    Format::Jet4, 4096,
    4, 0x04, 0x14, 0x18, 128, 0x6E, 0x3C, 0x3E, 0x42, 40,
    2, 4, 12, 14,
    2,
    4, 8, 16, 20, 40, 41, 43, 45, 47, 51, 55, 59, 63,
    12,
    25, 0, 5, 7, 9, 11, 15, 16, 21, 23,
    2,
    52, 4, 34, 38, 46,
    28, 4, 8, 12, 13, 17, 21, 22, 23,
    4, 5,
    0x1B, 0x1E0,
    2};

inline const Layout& layoutFor(Format format) {
  return format == Format::Jet3 ? kJet3Layout : kJet4Layout;
}

// A 4-byte row pointer: row number in the low byte, page in the upper three.
struct RowPointer {
  uint32_t page = 0;
  uint8_t row = 0;
  static RowPointer decode(uint32_t raw) { return {raw >> 8, static_cast<uint8_t>(raw & 0xFF)}; }
  uint32_t encode() const { return (page << 8) | row; }
};

}  // namespace jet
