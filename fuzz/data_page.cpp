// Fuzzes row decoding: the first byte picks the format, the rest are pages;
// page 0 is read as a data page of a table with fixed, variable, long-value
// and Yes/No columns, its long values served from the other pages.
#include "jet/error.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "memory_page_store.h"

namespace {

jet::ColumnInfo column(jet::ColumnType type, uint16_t number, bool fixed, uint16_t offset, uint16_t length) {
  jet::ColumnInfo c;
  c.def.type = type;
  c.number = number;
  c.flags = fixed ? jet::column_flag::kFixed : 0;
  (fixed ? c.fixedOffset : c.varIndex) = offset;
  c.length = length;
  return c;
}

jet::TableDefinition fuzzTable() {
  using jet::ColumnType;
  jet::TableDefinition t;
  t.pages = {1};
  t.maxColumns = 9;
  t.varColumns = 4;
  t.columns = {column(ColumnType::Long, 0, true, 0, 4),       column(ColumnType::Boolean, 1, true, 0, 0),
               column(ColumnType::Text, 2, false, 0, 100),    column(ColumnType::Memo, 3, false, 1, 0),
               column(ColumnType::Double, 4, true, 4, 8),     column(ColumnType::Numeric, 5, true, 12, 17),
               column(ColumnType::OLE, 6, false, 2, 0),       column(ColumnType::Guid, 7, true, 29, 16),
               column(ColumnType::Binary, 8, false, 3, 255)};
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const jet::Format format = (data[0] & 1) ? jet::Format::Jet4 : jet::Format::Jet3;
  MemoryPageStore store(format, data + 1, size - 1);
  if (store.pageCount() == 0) return 0;
  static const jet::TableDefinition table = fuzzTable();
  const jet::Layout& layout = jet::layoutFor(format);
  jet::RowReader reader(store, table);
  jet::Row row;
  try {
    const std::span<const uint8_t> first = store.read(0);
    const std::vector<uint8_t> page(first.begin(), first.end());
    const uint16_t rows = jet::pageRowCount(layout, page);
    for (uint16_t n = 0; n < rows; ++n) {
      try {
        jet::RowSlot slot = jet::readRowSlot(layout, page, n);
        if (!slot.deleted && !slot.overflowPointer) reader.decode(slot.bytes, row);
      } catch (const jet::Error&) {
      }
    }
  } catch (const jet::Error&) {
  }
  return 0;
}
