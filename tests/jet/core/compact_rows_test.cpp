// Usage maps filled in one pass end up listing the same pages as maps
// filled one page at a time: while the map stays inline, when the pages
// outgrow it and it turns into a reference map, and when pages are added
// to a reference map.
#include <gtest/gtest.h>

#include <filesystem>

#include "column_def.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/row_slot.h"
#include "jet/usage_map.h"
#include "jet/usage_map_writer.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::columnDef;

struct MapRow {
  uint8_t type;
  std::vector<uint32_t> pages;
};

MapRow readMap(jet::PageStore& store, uint32_t pointer) {
  const jet::RowPointer at = jet::RowPointer::decode(pointer);
  std::span<const uint8_t> holder = store.read(at.page);
  const std::vector<uint8_t> page(holder.begin(), holder.end());
  const jet::RowSlot slot = jet::readRowSlot(jet::layoutFor(store.format()), page, at.row);
  const std::vector<uint8_t> row(slot.bytes.begin(), slot.bytes.end());
  return {row.at(0), jet::UsageMap::decode(row, store).pages()};
}

class UsageMapAdditionsTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
};

TEST_P(UsageMapAdditionsTest, ListsWhatPageByPageUpdatesList) {
  auto db = jet::Database::create((dir_ / "maps.mdb").string(), GetParam());
  for (const char* name : {"OneByOne", "Batched"}) db->createTable(name, {columnDef("ID", jet::ColumnType::Long)});
  auto& impl = static_cast<jet::DatabaseImpl&>(*db);
  const uint32_t oneByOne = static_cast<jet::TableImpl&>(impl.table("OneByOne")).definition().usedPagesPointer;
  const uint32_t batched = static_cast<jet::TableImpl&>(impl.table("Batched")).definition().usedPagesPointer;
  jet::DirectPageStore store(impl.file());
  const uint32_t first = store.allocate();
  for (int i = 0; i < 1200; ++i) store.allocate();

  // Each step adds pages to both maps; pages arrive in any order.
  const std::vector<std::vector<uint32_t>> steps{
      {first + 3, first, first + 1},                 // fits inline
      {first + 1100, first + 7},                     // spans too far: reference
      {first + 900, first + 1200, first + 2, first}, // into the reference map
  };
  uint8_t type = 0;
  for (const std::vector<uint32_t>& pages : steps) {
    jet::UsageMapAdditions additions(batched);
    for (uint32_t page : pages) {
      jet::setPageInUsageMap(store, impl.file().layout(), oneByOne, page, true);
      additions.add(page);
    }
    additions.write(store);
    const MapRow expected = readMap(store, oneByOne);
    const MapRow got = readMap(store, batched);
    EXPECT_EQ(got.type, expected.type);
    EXPECT_EQ(got.pages, expected.pages);
    type = got.type;
  }
  EXPECT_EQ(type, 1) << "the steps never turned the map into a reference map";
}

INSTANTIATE_TEST_SUITE_P(Formats, UsageMapAdditionsTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
