// check finds an index that disagrees with the rows; compaction then builds
// that index from the rows instead of copying it, and repair rebuilds every
// index that disagrees and carries the others over, after which check finds
// nothing and both readers read the rows. A repaired file is what compacting
// it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/format.h"
#include "jet/index/btree.h"
#include "jet/index/index_page.h"
#include "jet/index_maintenance.h"
#include "jet/long_value.h"
#include "jet/long_value_space.h"
#include "jet/row_slot.h"
#include "jet/tdef_writer.h"
#include "jet/usage_map_writer.h"
#include "file_bytes.h"
#include "readback.h"
#include "same_pages.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

jet::ColumnDef column(const char* name, jet::ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

size_t mentions(const std::vector<std::string>& problems, const std::string& text) {
  return static_cast<size_t>(std::count_if(problems.begin(), problems.end(),
                                           [&](const std::string& p) { return p.find(text) != std::string::npos; }));
}

class CheckRepair : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    file_ = (dir_ / "damaged.mdb").string();
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable("Items", {column("ID", jet::ColumnType::Long), column("Name", jet::ColumnType::Text, 40)});
    for (int i = 0; i < 600; ++i) t.insert({jet::Value::longInt(i), jet::Value::text("item " + std::to_string(i % 97))});
    db->createIndex("Items", {"PrimaryKey", {{"ID", false}}, true, true});
    db->createIndex("Items", {"Name", {{"Name", false}}});
    // Long values, one spanning several pages every tenth row: rows a
    // repair decodes and stores anew.
    jet::Table& notes = db->createTable("Notes", {column("ID", jet::ColumnType::Long), column("Body", jet::ColumnType::Memo)});
    for (int i = 0; i < 60; ++i)
      notes.insert({jet::Value::longInt(i), jet::Value::text(std::string(i % 10 == 0 ? 9000 : 20, static_cast<char>('a' + i % 26)))});
    db->createIndex("Notes", {"PrimaryKey", {{"ID", false}}, true, true});
    // Keys that repeat, in a table with Nulls past its first rows: an index
    // built from short keys of one length goes on from the keys of any kind.
    jet::Table& visits = db->createTable("Visits", {column("Day", jet::ColumnType::Long)});
    for (int i = 0; i < 300; ++i)
      visits.insert({i > 200 && i % 7 == 0 ? jet::Value::null() : jet::Value::longInt((i * 37) % 50)});
    db->createIndex("Visits", {"Day", {{"Day", false}}});
  }

  // Moves the Name index entries of the first rows named `names`: the
  // entry of the row named names[i] goes to row to(i, rows), `rows` being
  // those rows in the order of `names`.
  void moveNameEntries(const std::vector<std::string>& names,
                       const std::function<jet::RowId(size_t, const std::vector<jet::RowId>&)>& to) {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    auto& table = static_cast<jet::TableImpl&>(impl.table("Items"));
    const jet::RealIndexInfo& real = table.realIndexOf(1);
    jet::BTree tree(impl.file(), real.firstPage, table.definition().firstPage());
    std::vector<std::vector<uint8_t>> keys(names.size());
    std::vector<jet::RowId> rows(names.size());
    for (auto cursor = table.scan(); cursor->next();)
      for (size_t i = 0; i < names.size(); ++i)
        if (keys[i].empty() && cursor->row()[1].asText() == names[i]) {
          keys[i] = *jet::indexKeyOf(GetParam(), table.definition(), real, cursor->row());
          rows[i] = cursor->rowId();
        }
    for (size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(tree.remove(keys[i], rows[i])) << names[i];
    for (size_t i = 0; i < names.size(); ++i) tree.insert(keys[i], to(i, rows), false);
    db->flush();
  }

  // Moves the entry of one row of the Name index to a row that does not
  // exist. The row's name sorts last, so the bad entry comes after full
  // leaves: compaction has written part of the tree when it finds it, and
  // must build the whole tree anew from the rows.
  void damageNameIndex() {
    moveNameEntries({"item 96"}, [](size_t, const std::vector<jet::RowId>& rows) {
      return jet::RowId{rows[0].page, 250};
    });
  }

  // Gives two rows each other's entry in the Name index: as many entries,
  // keys and rows as before, each entry on the wrong row.
  void swapNameEntries() {
    moveNameEntries({"item 3", "item 4"}, [](size_t i, const std::vector<jet::RowId>& rows) { return rows[1 - i]; });
  }

  // Changes the entries of index `index` of Items for the rows whose IDs
  // are `ids`: `change` gets the tree and each row's key and id, in the
  // order of `ids`.
  void changeEntries(size_t index, const std::vector<int>& ids,
                     const std::function<void(jet::BTree&, const std::vector<std::vector<uint8_t>>&,
                                              const std::vector<jet::RowId>&)>& change) {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    auto& table = static_cast<jet::TableImpl&>(impl.table("Items"));
    const jet::RealIndexInfo& real = table.realIndexOf(index);
    jet::BTree tree(impl.file(), real.firstPage, table.definition().firstPage());
    std::vector<std::vector<uint8_t>> keys(ids.size());
    std::vector<jet::RowId> rows(ids.size());
    for (auto cursor = table.scan(); cursor->next();)
      for (size_t i = 0; i < ids.size(); ++i)
        if (cursor->row()[0].asLong() == ids[i]) {
          keys[i] = *jet::indexKeyOf(GetParam(), table.definition(), real, cursor->row());
          rows[i] = cursor->rowId();
        }
    change(tree, keys, rows);
    db->flush();
  }

  // Gives the rows with IDs 3 and 4 each other's entry in the primary key.
  void swapPrimaryKeyEntries() {
    changeEntries(0, {3, 4}, [](jet::BTree& tree, const auto& keys, const auto& rows) {
      for (size_t i : {0, 1}) ASSERT_TRUE(tree.remove(keys[i], rows[i]));
      for (size_t i : {0, 1}) tree.insert(keys[i], rows[1 - i], false);
    });
  }

  // Gives the row with ID 5 the ID 4 in its stored bytes, behind the
  // indexes' back; `fifth` is that row.
  void giveFiveTheIdOfFour(jet::RowId& fifth) {
    size_t at = 0;
    {
      auto db = jet::Database::open(file_, true);
      auto& impl = static_cast<jet::DatabaseImpl&>(*db);
      auto& table = static_cast<jet::TableImpl&>(impl.table("Items"));
      auto cursor = table.scan();
      do ASSERT_TRUE(cursor->next());
      while (cursor->row()[0].asLong() != 5);
      fifth = cursor->rowId();
      const jet::Layout& layout = impl.file().layout();
      const auto page = impl.file().read(fifth.page);
      const jet::RowSlot slot = jet::readRowSlot(layout, page, fifth.row);
      at = size_t{fifth.page} * layout.pageSize + static_cast<size_t>(slot.bytes.data() - page.data()) +
           layout.rowCountSize + table.definition().columns[0].fixedOffset;
    }
    std::vector<uint8_t> bytes = testing_support::readBytes(file_);
    ASSERT_EQ(jet::readU32(bytes, at), 5u);
    jet::writeU32(bytes, at, 4);
    testing_support::writeBytes(file_, bytes);
  }

  // A repair into a new file refuses with 3022 and leaves no file; `what`
  // names what it would otherwise have written.
  void expectRepairRefusesTheRepeatedKey(const std::string& what) {
    const fs::path repaired = dir_ / "repaired.mdb";
    try {
      jet::Database::repair(file_, repaired.string());
      ADD_FAILURE() << "the repair " << what;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kDuplicateKey) << e.description();
    }
    EXPECT_FALSE(fs::exists(repaired));
  }

  // Swaps the rows of the first two entries of the Name index, which share
  // a key: the entries the rows call for, out of order. `late`: the row of
  // the entry that comes too late.
  void swapRowsOnNameLeaf(jet::RowId& late) {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    auto& table = static_cast<jet::TableImpl&>(impl.table("Items"));
    jet::DirectPageStore store(impl.file());
    uint32_t number = table.realIndexOf(1).firstPage;
    jet::IndexPage leaf = jet::decodeIndexPage(GetParam(), store.read(number));
    ASSERT_FALSE(leaf.leaf);  // the swap is found in a tree of more than one level
    while (!leaf.leaf) {
      number = leaf.entries.front().child;
      leaf = jet::decodeIndexPage(GetParam(), store.read(number));
    }
    ASSERT_EQ(leaf.entries[0].key, leaf.entries[1].key);
    std::swap(leaf.entries[0].row, leaf.entries[1].row);
    late = leaf.entries[1].row;
    store.write(number, *jet::encodeIndexPage(GetParam(), leaf));
    db->flush();
  }

  // Zeroes a data page of Items in the middle of its rows.
  void damageItemsPage() {
    uint32_t page = 0;
    uint32_t pageSize = 0;
    {
      auto db = jet::Database::open(file_, true);
      auto& impl = static_cast<jet::DatabaseImpl&>(*db);
      pageSize = impl.file().pageSize();
      size_t n = 0;
      for (auto cursor = impl.table("Items").scan(); cursor->next() && n++ < 300;) page = cursor->rowId().page;
    }
    std::vector<uint8_t> bytes = testing_support::readBytes(file_);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(size_t{page} * pageSize), pageSize, 0);
    testing_support::writeBytes(file_, bytes);
  }

  // `items`: the rows Items holds, all 600 when none were lost.
  void expectSound(const std::string& file, uint32_t items = 600) {
    EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
    readback::expectReadersAgree(file, "Items");
    readback::expectReadersAgree(file, "Notes");
    readback::expectReadersAgree(file, "Visits");
    auto db = jet::Database::open(file, true);
    EXPECT_EQ(db->table("Items").rowCount(), items);
    EXPECT_EQ(db->table("Notes").rowCount(), 60u);
    for (size_t index : {0, 1}) {
      size_t entries = 0;
      for (auto cursor = db->table("Items").indexRange(index, std::nullopt, std::nullopt); cursor->next();) ++entries;
      EXPECT_EQ(entries, items) << "index " << index;
    }
    if (items < 600) return;
    size_t named = 0;
    for (auto cursor = db->table("Items").indexRange(1, jet::KeyBound{{jet::Value::text("item 5")}, true},
                                                    jet::KeyBound{{jet::Value::text("item 5")}, true});
         cursor->next();)
      ++named;
    EXPECT_EQ(named, 7u);  // i % 97 == 5 for 7 of 600 rows
  }

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::string file_;
};

TEST_P(CheckRepair, DamagedIndexIsReportedAndRebuilt) {
  const struct {
    const char* what;
    std::function<void()> damage;
    size_t entriesOnNoRow;  // each leaves a row missing from the index too
    // Compaction carries stored entries over unless one names no row or
    // breaks the order: it does not key the rows to compare.
    bool compactionRebuilds;
  } cases[] = {
      {"an entry moved to a row that does not exist", [this] { damageNameIndex(); }, 1, true},
      {"two rows' entries swapped", [this] { swapNameEntries(); }, 2, false},
  };
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  const std::vector<uint8_t> original = testing_support::readBytes(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeBytes(file_, original);
    c.damage();
    const std::vector<std::string> problems = jet::checkDatabase(file_);
    EXPECT_EQ(problems.size(), 2 * c.entriesOnNoRow);
    EXPECT_EQ(mentions(problems, "is missing from the index"), c.entriesOnNoRow);
    EXPECT_EQ(mentions(problems, "matches no row"), c.entriesOnNoRow);

    if (c.compactionRebuilds) {
      const std::string compacted = (dir_ / "compacted.mdb").string();
      jet::Database::compact(file_, compacted);
      expectSound(compacted);
      fs::remove(compacted);
    }

    const jet::RepairReport report = jet::Database::repair(file_);
    EXPECT_FALSE(report.lostAnything());
    expectSound(file_);
  }
}

// Of two indexes of a table, only the one whose stored entries disagree
// with the rows is built anew; the other's entries are carried over, as
// are those of every index of the other tables but the one of Notes, whose
// rows (they hold memos) are inserted anew.
TEST_P(CheckRepair, OnlyTheDamagedOneOfTwoIndexesIsRebuilt) {
  const struct {
    const char* what;
    std::function<void()> damage;
    const char* rebuilt;
  } cases[] = {
      {"two rows' primary key entries swapped", [this] { swapPrimaryKeyEntries(); }, "PrimaryKey"},
      {"two rows' Name entries swapped", [this] { swapNameEntries(); }, "Name"},
      {"an entry of Name moved to a row that does not exist", [this] { damageNameIndex(); }, "Name"},
      // Entries that sum as the rows' do, but out of order.
      {"two rows trading places on a leaf of Name", [this] { jet::RowId late; swapRowsOnNameLeaf(late); }, "Name"},
  };
  const std::vector<uint8_t> original = testing_support::readBytes(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeBytes(file_, original);
    c.damage();
    const std::vector<std::string> problems = jet::checkDatabase(file_);
    EXPECT_FALSE(problems.empty());
    EXPECT_EQ(mentions(problems, "Items index '" + std::string(c.rebuilt) + "'"), problems.size());
    const std::string repaired = (dir_ / "repaired.mdb").string();
    const jet::RepairReport report = jet::Database::repair(file_, repaired);
    EXPECT_FALSE(report.lostAnything());
    ASSERT_EQ(report.tables.size(), 3u);
    EXPECT_EQ(report.tables[0].rebuiltIndexes, std::vector<std::string>{c.rebuilt});
    EXPECT_EQ(report.tables[1].rebuiltIndexes, std::vector<std::string>{"PrimaryKey"});
    EXPECT_EQ(report.tables[2].rebuiltIndexes, std::vector<std::string>{});
    expectSound(repaired);
    fs::remove(repaired);
  }
}

// A repair of a sound file carries every index over it can and writes what
// compacting the file writes, page for page but for the creation dates in
// the header and in the catalog's rows; one that leaves the sync to its
// caller writes the same, and leaves nothing else beside it.
TEST_P(CheckRepair, RepairOfASoundFileIsItsCompaction) {
  const std::string compacted = (dir_ / "compacted.mdb").string();
  jet::Database::compact(file_, compacted);
  for (const jet::Durability durability : {jet::Durability::Synced, jet::Durability::Deferred}) {
    SCOPED_TRACE(durability == jet::Durability::Synced ? "synced" : "deferred");
    const std::string repaired = (dir_ / "repaired.mdb").string();
    const jet::RepairReport report = jet::Database::repair(file_, repaired, durability);
    EXPECT_FALSE(report.lostAnything());
    ASSERT_EQ(report.tables.size(), 3u);
    EXPECT_EQ(report.tables[0].rebuiltIndexes, std::vector<std::string>{});
    EXPECT_EQ(report.tables[2].rebuiltIndexes, std::vector<std::string>{});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"compacted.mdb", fs::path(file_).filename().string(), "repaired.mdb"}));
    expectSound(repaired);
    testing_support::expectSameButForDates(repaired, compacted);
    fs::remove(repaired);
  }
}

// Bytes of the index pages of Items changed at random: the rows are all
// there, so the repair recovers every one, and whatever it carries over or
// builds anew, the file it writes is sound.
TEST_P(CheckRepair, RandomDamageToIndexPagesIsRepairedSoundly) {
  uint32_t pageSize = 0;
  uint32_t tdef = 0;
  {
    auto db = jet::Database::open(file_, true);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    pageSize = impl.file().pageSize();
    tdef = static_cast<jet::TableImpl&>(impl.table("Items")).definition().firstPage();
  }
  const std::vector<uint8_t> original = testing_support::readBytes(file_);
  std::vector<uint32_t> indexPages;
  for (uint32_t page = 1; page < original.size() / pageSize; ++page) {
    const size_t at = size_t{page} * pageSize;
    if ((original[at] == jet::page_type::kIndexNode || original[at] == jet::page_type::kIndexLeaf) &&
        jet::readU32(original, at + 4) == tdef)
      indexPages.push_back(page);
  }
  ASSERT_GE(indexPages.size(), 4u);
  std::mt19937 random(2026);
  size_t rebuilt = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<uint8_t> bytes = original;
    const uint32_t page = indexPages[random() % indexPages.size()];
    for (unsigned n = 1 + random() % 4; n > 0; --n)
      bytes[size_t{page} * pageSize + 8 + random() % (pageSize - 8)] ^= static_cast<uint8_t>(1 + random() % 255);
    testing_support::writeBytes(file_, bytes);
    const std::string repaired = (dir_ / "repaired.mdb").string();
    const jet::RepairReport report = jet::Database::repair(file_, repaired);
    ASSERT_EQ(report.tables.size(), 3u);
    EXPECT_EQ(report.tables[0].recovered, 600u);
    rebuilt += report.tables[0].rebuiltIndexes.size();
    EXPECT_EQ(jet::checkDatabase(repaired), std::vector<std::string>{});
    {
      auto db = jet::Database::open(repaired, true);
      for (size_t index : {0, 1}) {
        size_t entries = 0;
        for (auto cursor = db->table("Items").indexRange(index, std::nullopt, std::nullopt); cursor->next();)
          ++entries;
        EXPECT_EQ(entries, 600u) << "index " << index;
      }
    }
    if (round % 10 == 0) expectSound(repaired);
    fs::remove(repaired);
  }
  // Some damage mattered; some left every entry as it was (bytes no entry
  // reads), and both indexes were carried over.
  EXPECT_GT(rebuilt, 0u);
  EXPECT_LT(rebuilt, 40u);
}

// Two rows given one ID behind the unique index's back: check reports the
// duplicate, and repair, building the index from the rows, refuses with
// 3022 rather than write a unique index that repeats a key.
TEST_P(CheckRepair, RepairRefusesRowsThatBreakAUniqueIndex) {
  jet::RowId fifth;
  ASSERT_NO_FATAL_FAILURE(giveFiveTheIdOfFour(fifth));
  EXPECT_EQ(mentions(jet::checkDatabase(file_), "unique index holds a duplicate key"), 1u);
  expectRepairRefusesTheRepeatedKey("wrote a unique index with a repeated key");
}

// Two rows given one ID, and the unique index changed to match: its stored
// entries are those the rows call for, in order, but repeat a key. Repair
// does not carry them over; building the index from the rows, it refuses
// with 3022.
TEST_P(CheckRepair, RepairRefusesAUniqueIndexWhoseStoredEntriesRepeatAKey) {
  {
    auto db = jet::Database::open(file_, true);
    ASSERT_TRUE(static_cast<jet::TableImpl&>(static_cast<jet::DatabaseImpl&>(*db).table("Items")).realIndexOf(0).flags &
                jet::index_flag::kUnique);
  }
  // The fifth row's entry in the primary key takes the fourth row's key.
  changeEntries(0, {4, 5}, [](jet::BTree& tree, const auto& keys, const auto& rows) {
    ASSERT_TRUE(tree.remove(keys[1], rows[1]));
    tree.insert(keys[0], rows[1], false);
  });
  jet::RowId fifth;
  ASSERT_NO_FATAL_FAILURE(giveFiveTheIdOfFour(fifth));
  EXPECT_EQ(jet::checkDatabase(file_),
            std::vector<std::string>{"Items index 'PrimaryKey': unique index holds a duplicate key at row " +
                                     std::to_string(fifth.page) + ":" + std::to_string(fifth.row)});
  expectRepairRefusesTheRepeatedKey("carried over a unique index that repeats a key");
}

// Two entries of one key whose rows trade places on their leaf: the index
// holds the entries the rows call for, but out of order, which check
// reports at the entry that comes too late, and only there.
TEST_P(CheckRepair, EntriesOutOfOrderAreReportedWhereTheyBreakTheOrder) {
  jet::RowId late;
  swapRowsOnNameLeaf(late);
  EXPECT_EQ(jet::checkDatabase(file_),
            std::vector<std::string>{"Items index 'Name': entries out of order at row " + std::to_string(late.page) +
                                     ":" + std::to_string(late.row)});
}

// A usage map that lists a page of another table, all rows still there:
// check names the page once.
TEST_P(CheckRepair, AUsageMapListingAnotherTablesPageIsReportedOnce) {
  uint32_t page = 0;
  {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    auto notes = impl.table("Notes").scan();
    ASSERT_TRUE(notes->next());
    page = notes->rowId().page;
    jet::DirectPageStore store(impl.file());
    const auto& items = static_cast<jet::TableImpl&>(impl.table("Items"));
    jet::setPageInUsageMap(store, impl.file().layout(), items.definition().usedPagesPointer, page, true);
    db->flush();
  }
  EXPECT_EQ(jet::checkDatabase(file_),
            std::vector<std::string>{"Items: usage map lists page " + std::to_string(page) +
                                     ", which is not a data page of the table"});
}

// Whatever the repair met, the repaired file is sound and compacting it
// writes the same file again: the same pages, but for the creation dates in
// the header and in the catalog's rows. Sound tables, a damaged index and
// lost rows come through the same, as do rows with long values.
TEST_P(CheckRepair, ARepairedFileIsWhatCompactingItWrites) {
  const struct {
    const char* what;
    std::function<void()> damage;
    bool lossy;
    std::vector<std::string> rebuilt;  // of Items
  } cases[] = {
      {"a sound file", [] {}, false, {}},
      {"an index entry moved to a row that does not exist", [this] { damageNameIndex(); }, false, {"Name"}},
      // The entries of the lost rows are left out of indexes carried over.
      {"a zeroed data page", [this] { damageItemsPage(); }, true, {}},
  };
  const std::vector<uint8_t> original = testing_support::readBytes(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeBytes(file_, original);
    c.damage();
    const std::string repaired = (dir_ / "repaired.mdb").string();
    const std::string compacted = (dir_ / "compacted.mdb").string();
    const jet::RepairReport report = jet::Database::repair(file_, repaired);
    ASSERT_EQ(report.tables.size(), 3u);
    EXPECT_EQ(report.lostAnything(), c.lossy);
    EXPECT_EQ(report.tables[0].rebuiltIndexes, c.rebuilt);
    EXPECT_TRUE(report.tables[1].intact()) << report.tables[1].damage;
    EXPECT_TRUE(report.tables[2].intact()) << report.tables[2].damage;
    expectSound(repaired, report.tables[0].recovered);
    if (c.lossy) {
      EXPECT_LT(report.tables[0].recovered, 600u);
    }

    jet::Database::compact(repaired, compacted);
    testing_support::expectSameButForDates(repaired, compacted);
    fs::remove(repaired);
    fs::remove(compacted);
  }
}

// A table large enough for its indexes to be walked in threads of their
// own while its rows are scanned, in shares each in a thread of its own:
// what they find is reported as a walk and a scan on the check's own file
// report it. Its rows go in by one bulk insert, large enough to sort each
// index's entries in a thread of its own.
class CheckLargeTable : public ::testing::TestWithParam<jet::Format> {
 protected:
  static constexpr int kRows = 50000;

  void SetUp() override {
    auto db = jet::Database::create(file_, GetParam());
    db->createTable("Lines", {column("ID", jet::ColumnType::Long), column("Code", jet::ColumnType::Text, 12),
                              column("Note", jet::ColumnType::Memo)});
    db->createIndex("Lines", {"PrimaryKey", {{"ID", false}}, true, true});
    db->createIndex("Lines", {"Code", {{"Code", false}}});
    auto rows = db->table("Lines").insertMany();
    // A note on a long-value page of its own now and then, through all
    // the shares of a scan.
    for (int i = 0; i < kRows; ++i)
      rows->add({jet::Value::longInt(i), jet::Value::text(std::to_string(1000 + i % 1000)),
                 i % 7000 == 0 ? jet::Value::text(std::string(1200, 'n')) : jet::Value::null()});
    rows->finish();
    db->flush();
  }

  // The first leaf of index `index` of Lines, and its page.
  std::pair<uint32_t, jet::IndexPage> firstLeaf(size_t index) {
    auto db = jet::Database::open(file_, true);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    jet::DirectPageStore store(impl.file());
    uint32_t number = static_cast<jet::TableImpl&>(impl.table("Lines")).realIndexOf(index).firstPage;
    jet::IndexPage page = jet::decodeIndexPage(GetParam(), store.read(number));
    while (!page.leaf) {
      number = page.entries.front().child;
      page = jet::decodeIndexPage(GetParam(), store.read(number));
    }
    return {number, page};
  }

  // The first row of Lines in scan order, the first of the page halfway
  // through its pages and the last: of the first, a middle and the last
  // share of a scan in threads.
  std::array<jet::RowId, 3> rowsAcrossTheScan() {
    auto db = jet::Database::open(file_, true);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    const jet::TableDefinition& def = static_cast<jet::TableImpl&>(impl.table("Lines")).definition();
    const std::vector<uint32_t> pages = jet::storedRowPages(impl.file(), def);
    std::array<jet::RowId, 3> rows{};
    bool first = true;
    for (auto cursor = impl.table("Lines").scan(); cursor->next(); first = false) {
      const jet::RowId id = cursor->rowId();
      if (first) rows[0] = id;
      if (id.page == pages[pages.size() / 2] && rows[1].page == 0) rows[1] = id;
      rows[2] = id;
    }
    return rows;
  }

  // Points the Code offset of the row at `at`, which is past the end of
  // the row's data: its decoding fails naming `at` as the bounds' start.
  void breakCodeOffset(jet::RowId row, uint8_t at) {
    const jet::Layout& layout = jet::layoutFor(GetParam());
    size_t offset = 0;
    {
      auto db = jet::Database::open(file_, true);
      auto& impl = static_cast<jet::DatabaseImpl&>(*db);
      const auto page = impl.file().read(row.page);
      const jet::RowSlot slot = jet::readRowSlot(layout, page, row.row);
      // From the row's end: the null mask, the variable column count, then
      // the offset of the first variable column, Code, each of the count's
      // size.
      offset = size_t{row.page} * layout.pageSize + static_cast<size_t>(slot.bytes.data() - page.data()) +
               slot.bytes.size() - 1 - 2 * layout.rowCountSize;
    }
    std::vector<uint8_t> bytes = testing_support::readBytes(file_);
    bytes[offset] = at;
    if (layout.rowCountSize == 2) bytes[offset + 1] = 0;
    testing_support::writeBytes(file_, bytes);
  }

  // Zeroes the page.
  void zeroPage(uint32_t page) {
    const uint32_t pageSize = jet::layoutFor(GetParam()).pageSize;
    std::vector<uint8_t> bytes = testing_support::readBytes(file_);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(size_t{page} * pageSize), pageSize, 0);
    testing_support::writeBytes(file_, bytes);
  }

  // Lists `page` in the owned-pages map of Lines.
  void listInLinesMap(uint32_t page) {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    jet::DirectPageStore store(impl.file());
    const auto& lines = static_cast<jet::TableImpl&>(impl.table("Lines"));
    jet::setPageInUsageMap(store, impl.file().layout(), lines.definition().usedPagesPointer, page, true);
    db->flush();
  }

  // Takes every page out of the map of the Note column; returns what
  // check says of each row whose note is on such a page, in scan order.
  std::vector<std::string> emptyNoteMap() {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    jet::DirectPageStore store(impl.file());
    const jet::Layout& layout = impl.file().layout();
    const jet::TableDefinition& def = static_cast<jet::TableImpl&>(impl.table("Lines")).definition();
    std::vector<std::string> problems;
    std::set<uint32_t> pages;
    for (auto cursor = impl.table("Lines").scan(); cursor->next();)
      for (const jet::StoredLongValue& note : jet::longValuesOfRow(store, def, cursor->rowId()))
        for (const jet::RowPointer at : jet::longValueRows(store, note.field)) {
          pages.insert(at.page);
          problems.push_back("Lines: row " + std::to_string(cursor->rowId().page) + ":" +
                             std::to_string(cursor->rowId().row) + " keeps a long value on page " +
                             std::to_string(at.page) + ", which its column's map does not list");
        }
    EXPECT_EQ(problems.size(), size_t{(kRows + 6999) / 7000});  // a page each
    std::vector<uint32_t> definitionPages;
    const std::vector<uint8_t> definition = jet::joinTableDefinitionPages(store, def.firstPage(), definitionPages);
    const std::vector<jet::LongValueColumnMaps> maps = jet::readLongValueColumnMaps(layout, def, definition);
    EXPECT_EQ(maps.size(), 1u);
    for (uint32_t page : pages) jet::setPageInUsageMap(store, layout, maps.at(0).usedPagesPointer, page, false);
    db->flush();
    return problems;
  }

  // Where two leaves of index `index` of Lines meet, swaps the first
  // leaf's last entry and the second's first (where both leaves still fit
  // their pages), and gives the node entries that carry the first leaf's
  // last entry the new one: the tree stays sound and holds the entries the
  // rows call for, each swap putting one entry out of order at the start
  // of a leaf. Returns the rows of those entries, in key order.
  std::vector<jet::RowId> swapEntriesAcrossLeaves(size_t index) {
    auto db = jet::Database::open(file_);
    auto& impl = static_cast<jet::DatabaseImpl&>(*db);
    jet::DirectPageStore store(impl.file());
    std::vector<uint32_t> nodes{static_cast<jet::TableImpl&>(impl.table("Lines")).realIndexOf(index).firstPage};
    std::vector<uint32_t> leaves;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const jet::IndexPage node = jet::decodeIndexPage(GetParam(), store.read(nodes[i]));
      if (node.leaf) {
        leaves.push_back(nodes[i]);
        continue;
      }
      for (const jet::IndexEntry& e : node.entries) nodes.push_back(e.child);
    }
    std::vector<jet::IndexPage> pages;
    for (uint32_t leaf : leaves) pages.push_back(jet::decodeIndexPage(GetParam(), store.read(leaf)));
    std::vector<jet::RowId> late;
    std::vector<std::pair<jet::IndexEntry, jet::IndexEntry>> carried;
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
      jet::IndexEntry& last = pages[i].entries.back();
      jet::IndexEntry& first = pages[i + 1].entries.front();
      EXPECT_GE(pages[i + 1].entries.size(), 2u);
      std::swap(last, first);
      // The prefix the pages were stored with may no longer be shared.
      pages[i].prefixLength.reset();
      pages[i + 1].prefixLength.reset();
      if (!jet::encodeIndexPage(GetParam(), pages[i]) || !jet::encodeIndexPage(GetParam(), pages[i + 1])) {
        std::swap(last, first);
        continue;
      }
      carried.push_back({first, last});
      late.push_back(first.row);
    }
    for (size_t i = 0; i < leaves.size(); ++i) store.write(leaves[i], *jet::encodeIndexPage(GetParam(), pages[i]));
    for (uint32_t number : nodes) {
      jet::IndexPage node = jet::decodeIndexPage(GetParam(), store.read(number));
      if (node.leaf) continue;
      for (jet::IndexEntry& e : node.entries)
        for (const auto& [was, now] : carried)
          if (e.key == was.key && e.row == was.row) {
            e.key = now.key;
            e.row = now.row;
          }
      store.write(number, *jet::encodeIndexPage(GetParam(), node));
    }
    db->flush();
    return late;
  }

  testsupport::TempFolder temp_;
  std::string file_ = temp_.file("large.mdb");
};

std::string notTheTables(uint32_t page) {
  return "Lines: usage map lists page " + std::to_string(page) + ", which is not a data page of the table";
}

TEST_P(CheckLargeTable, WalksInThreadsReportWhatTheyFind) {
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  readback::expectReadersAgree(file_, "Lines");
  const std::vector<uint8_t> original = testing_support::readBytes(file_);

  // Two entries of the Code index with their rows swapped.
  {
    auto [number, leaf] = firstLeaf(1);
    const auto other = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                                    [&](const auto& e) { return e.key != leaf.entries[0].key; });
    ASSERT_NE(other, leaf.entries.end());
    std::swap(leaf.entries[0].row, other->row);
    auto db = jet::Database::open(file_);
    jet::DirectPageStore(static_cast<jet::DatabaseImpl&>(*db).file()).write(number, *jet::encodeIndexPage(GetParam(), leaf));
    db->flush();
  }
  std::vector<std::string> problems = jet::checkDatabase(file_);
  EXPECT_EQ(problems.size(), 4u);
  EXPECT_EQ(mentions(problems, "Lines index 'Code'"), 4u);
  EXPECT_EQ(mentions(problems, "is missing from the index"), 2u);

  // A leaf of the primary key that is no index page: its walk fails.
  testing_support::writeBytes(file_, original);
  zeroPage(firstLeaf(0).first);
  problems = jet::checkDatabase(file_);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(mentions(problems, "Lines index 'PrimaryKey': "), 1u);
}

// Entries out of order where one leaf meets the next, wherever the walk of
// the index is cut into parts: each is reported, in key order, as one walk
// reports it.
TEST_P(CheckLargeTable, EntriesOutOfOrderAcrossLeavesAreReportedInKeyOrder) {
  const std::vector<jet::RowId> late = swapEntriesAcrossLeaves(0);
  ASSERT_GT(late.size(), 10u);
  std::vector<std::string> expected;
  for (const jet::RowId row : late)
    expected.push_back("Lines index 'PrimaryKey': entries out of order at row " + std::to_string(row.page) + ":" +
                       std::to_string(row.row));
  EXPECT_EQ(jet::checkDatabase(file_), expected);
}

// Damage met by more than one share of the scan is reported as a scan in
// page order reports it: the first row that fails, and pages of the usage
// map that are not the table's in the order of the map.
TEST_P(CheckLargeTable, SharesOfTheRowScanReportWhatOneScanWould) {
  const auto [first, middle, last] = rowsAcrossTheScan();
  ASSERT_LT(first.page, middle.page);
  ASSERT_LT(middle.page, last.page);
  uint32_t catalogPage = 0;
  {
    auto db = jet::Database::open(file_, true);
    auto cursor = db->table("MSysObjects").scan();
    ASSERT_TRUE(cursor->next());
    catalogPage = cursor->rowId().page;
  }
  const uint32_t indexPage = firstLeaf(1).first;
  ASSERT_LT(catalogPage, first.page);
  ASSERT_GT(indexPage, last.page);
  const auto failsAt = [](int at) { return "has impossible bounds " + std::to_string(at) + ".."; };
  using Problems = std::vector<std::string>;
  const struct {
    const char* what;
    // Damages the file; returns the problems before the failing row's.
    std::function<Problems()> damage;
    std::string failure;  // of that row; empty: none fails
  } cases[] = {
      {"a middle and the last row broken",
       [&] {
         breakCodeOffset(middle, 200);
         breakCodeOffset(last, 201);
         return Problems{};
       },
       failsAt(200)},
      {"the same, the other way round",
       [&] {
         breakCodeOffset(middle, 201);
         breakCodeOffset(last, 200);
         return Problems{};
       },
       failsAt(201)},
      {"the first and the last row broken",
       [&] {
         breakCodeOffset(first, 201);
         breakCodeOffset(last, 200);
         return Problems{};
       },
       failsAt(201)},
      // The rows of the zeroed pages are lost: the map is read for the
      // pages not the table's before the damage is raised.
      {"the first and a middle page zeroed and the last row broken",
       [&] {
         zeroPage(middle.page);
         zeroPage(first.page);
         breakCodeOffset(last, 201);
         return Problems{notTheTables(first.page), notTheTables(middle.page)};
       },
       failsAt(201)},
      {"pages not the table's listed before and after its own",
       [&] {
         listInLinesMap(indexPage);
         listInLinesMap(catalogPage);
         return Problems{notTheTables(catalogPage), notTheTables(indexPage)};
       },
       ""},
      // Rows of every share, in scan order.
      {"notes on pages their column's map does not list", [&] { return emptyNoteMap(); }, ""},
  };
  const std::vector<uint8_t> original = testing_support::readBytes(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeBytes(file_, original);
    const Problems before = c.damage();
    Problems problems = jet::checkDatabase(file_);
    if (!c.failure.empty()) {
      ASSERT_EQ(problems.size(), before.size() + 1);
      EXPECT_EQ(mentions({problems.back()}, "Lines: "), 1u) << problems.back();
      EXPECT_EQ(mentions({problems.back()}, "variable column 'Code' " + c.failure), 1u) << problems.back();
      problems.pop_back();
    }
    EXPECT_EQ(problems, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CheckLargeTable, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

INSTANTIATE_TEST_SUITE_P(Formats, CheckRepair, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
