// Fuzzes row decoding: the first byte picks the format, the rest are pages;
// page 0 is read as a data page of a table with fixed, variable, long-value
// and Yes/No columns, its long values served from the other pages. Each row
// is also decoded validating the columns it leaves out (as check does),
// which must fail exactly when and as the full decode fails, and keyed from
// its stored bytes, which must give the key of the decoded row.
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "jet/error.h"
#include "jet/index_maintenance.h"
#include "jet/row_reader.h"
#include "jet/row_slot.h"
#include "jet/stored_row_key.h"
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
  // Keys of numbers, Yes/No, text and binary, descending among them.
  jet::RealIndexInfo index;
  index.columns = {{0, true}, {4, false}, {1, false}, {2, true}, {8, true}};
  t.realIndexes = {index};
  return t;
}

using Failure = std::optional<std::pair<int, std::string>>;

template <class Call>
Failure failureOf(Call&& call) {
  try {
    call();
  } catch (const jet::Error& e) {
    return std::pair{e.number(), e.description()};
  }
  return std::nullopt;
}

// The full decode of a row against the validating one, and the key of the
// decoded row against the one from the stored bytes: any difference aborts.
void compareDecodes(jet::Format format, const jet::TableDefinition& table, const jet::RowReader& full,
                    const jet::RowReader& partial, std::span<const uint8_t> bytes) {
  static const jet::IndexKeyMaker byValue(table, table.realIndexes[0]);
  static const jet::StoredRowKeyMaker byBytes(table, table.realIndexes[0]);
  static const auto wanted = [&] {
    std::array<bool, 9> flags{};
    jet::StoredRowKeyMaker::valueColumns(table, table.realIndexes[0], flags);
    return flags;
  }();
  jet::Row decoded;
  const Failure fullFailure = failureOf([&] { full.decode(bytes, decoded); });
  jet::Row values(table.columns.size());
  const Failure partialFailure =
      failureOf([&] { partial.decode(bytes, values, wanted, jet::RowReader::Others::Validate); });
  if (partialFailure != fullFailure) std::abort();
  if (fullFailure) return;
  std::vector<uint8_t> expected, made;
  bool expectedNull = false, madeNull = false;
  bool expectedEntry = false, madeEntry = false;
  const Failure keyFailure =
      failureOf([&] { expectedEntry = byValue.build(format, decoded, expected, &expectedNull); });
  const Failure madeFailure =
      failureOf([&] { madeEntry = byBytes.build(format, bytes, partial.places(), values, made, &madeNull); });
  if (madeFailure != keyFailure) std::abort();
  if (!keyFailure && (made != expected || madeNull != expectedNull || madeEntry != expectedEntry)) std::abort();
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
  const jet::RowReader partial(store, table);
  try {
    const std::span<const uint8_t> first = store.read(0);
    const std::vector<uint8_t> page(first.begin(), first.end());
    const uint16_t rows = jet::pageRowCount(layout, page);
    for (uint16_t n = 0; n < rows; ++n) {
      try {
        jet::RowSlot slot = jet::readRowSlot(layout, page, n);
        if (!slot.deleted && !slot.overflowPointer)
          compareDecodes(format, table, reader, partial, slot.bytes);
      } catch (const jet::Error&) {
      }
    }
  } catch (const jet::Error&) {
  }
  return 0;
}
