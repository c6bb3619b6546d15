// A damaged file never passes as clean. Each kind of damage, done to a Jet3
// and a Jet4 file our engine wrote: reading the damaged table raises 3049
// naming the file, no change is written into it, compaction refuses it and
// writes nothing, check reports it, and a repair into a new file saves the
// intact table whole and says how many rows of the damaged one were lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/core/column_def.h"
#include "jet/csv_export.h"
#include "jet/database_impl.h"
#include "jet/format.h"
#include "jet/long_value.h"
#include "jet/row_slot.h"
#include "jet/table_impl.h"
#include "file_bytes.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;
using testing_support::columnDef;

constexpr int kCustomers = 300;
constexpr int kItems = 120;

// Where the parts of the Customer table lie in the written file.
struct Anatomy {
  uint32_t pageSize = 0;
  uint32_t tdefPage = 0;
  std::vector<uint32_t> dataPages;  // Customer's, ascending
  uint32_t itemPage = 0;            // a data page of Inventory
  uint32_t longValuePage = 0;       // holds a link of a multi-page memo
};

Anatomy anatomyOf(const std::string& path) {
  auto opened = jet::Database::open(path, true);
  auto& db = static_cast<jet::DatabaseImpl&>(*opened);
  jet::PageFile& file = db.file();
  Anatomy a;
  a.pageSize = file.pageSize();
  auto& customers = static_cast<jet::TableImpl&>(db.table("Customer"));
  a.tdefPage = customers.definition().firstPage();
  for (auto cursor = customers.scan(); cursor->next();)
    if (a.dataPages.empty() || a.dataPages.back() != cursor->rowId().page) a.dataPages.push_back(cursor->rowId().page);
  auto items = db.table("Inventory").scan();
  EXPECT_TRUE(items->next());
  a.itemPage = items->rowId().page;
  // A page of long-value rows filled by a link of a long memo (short
  // values, such as the catalog's properties, share other pages).
  for (uint32_t page = a.tdefPage; page < file.pageCount() && a.longValuePage == 0; ++page) {
    auto bytes = file.read(page);
    if (bytes[0] == jet::page_type::kData &&
        jet::readU32(bytes, file.layout().dataTdefPage) == jet::kLongValuePageOwner &&
        jet::readRowSlot(file.layout(), bytes, 0).bytes.size() > a.pageSize / 2)
      a.longValuePage = page;
  }
  EXPECT_GT(a.dataPages.size(), 3u);
  EXPECT_NE(a.longValuePage, 0u);
  return a;
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const Anatomy&)> apply;
  bool catalogMayBeLost = false;
  const char* checkSaysOnce = nullptr;  // a problem check reports, once
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"cut inside a data page",
       [](auto& b, const Anatomy& a) { b.resize(size_t{a.dataPages[a.dataPages.size() / 2]} * a.pageSize + 1000); }},
      {"cut at a page boundary inside the table's data",
       [](auto& b, const Anatomy& a) { b.resize(size_t{a.dataPages[a.dataPages.size() / 2]} * a.pageSize); }},
      {"cut before the table's definition",
       [](auto& b, const Anatomy& a) { b.resize(size_t{a.tdefPage} * a.pageSize); }, true},
      {"a zeroed data page",
       [](auto& b, const Anatomy& a) {
         std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(size_t{a.dataPages[1]} * a.pageSize), a.pageSize, 0);
       }},
      {"a page of another table",
       [](auto& b, const Anatomy& a) {
         std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(size_t{a.itemPage} * a.pageSize), a.pageSize,
                     b.begin() + static_cast<std::ptrdiff_t>(size_t{a.dataPages[1]} * a.pageSize));
       },
       false, "which is not a data page of the table"},
      {"a row pointer past the page end",
       [](auto& b, const Anatomy& a) {
         const jet::Layout& layout = jet::layoutFor(a.pageSize == 2048 ? jet::Format::Jet3 : jet::Format::Jet4);
         jet::writeU16(b, size_t{a.dataPages[1]} * a.pageSize + layout.dataRowTable + 2, jet::row_flag::kOffsetMask);
       }},
      {"a long-value chain into nothing",
       [](auto& b, const Anatomy& a) {
         std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(size_t{a.longValuePage} * a.pageSize), a.pageSize, 0);
       }},
  };
  return all;
}

class Damaged : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    const std::string sound = (dir_ / "sound.mdb").string();
    {
      auto db = jet::Database::create(sound, GetParam());
      jet::Table& items = db->createTable(
          "Inventory", {columnDef("ID", jet::ColumnType::Long), columnDef("Item", jet::ColumnType::Text, 40)});
      for (int i = 0; i < kItems; ++i) items.insert({jet::Value::longInt(i), jet::Value::text("item " + std::to_string(i))});
      jet::Table& customers = db->createTable("Customer", {columnDef("ID", jet::ColumnType::Long),
                                                           columnDef("Name", jet::ColumnType::Text, 40),
                                                           columnDef("Notes", jet::ColumnType::Memo)});
      for (int i = 0; i < kCustomers; ++i) {
        // Every 40th note spans several long-value pages.
        const std::string notes = i % 40 == 0 ? std::string(9000, static_cast<char>('a' + i % 26)) : "short note";
        customers.insert({jet::Value::longInt(i), jet::Value::text("customer " + std::to_string(i)), jet::Value::text(notes)});
      }
      db->createIndex("Customer", {"PrimaryKey", {{"ID", false}}, true, true});
    }
    original_ = readBytes(sound);
    anatomy_ = anatomyOf(sound);
  }

  testsupport::TempFolder temp_;
  fs::path dir_ = temp_.path();
  std::vector<uint8_t> original_;
  Anatomy anatomy_;
};

// The error `action` raises; a failure when it raises none.
jet::Error failureOf(const std::function<void()>& action, const std::string& what) {
  try {
    action();
  } catch (const jet::Error& e) {
    return e;
  }
  ADD_FAILURE() << what << ": no error";
  return jet::Error(0, "");
}

void exportTable(const std::string& path, const std::string& table) {
  auto db = jet::Database::open(path, true);
  std::ostringstream sink;
  jet::exportCsv(db->table(table), sink);
}

TEST_P(Damaged, EveryCommandFailsOrReportsAndRepairSaysWhatWasLost) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.what);
    const fs::path path = dir_ / "damaged.mdb";
    std::vector<uint8_t> bytes = original_;
    damage.apply(bytes, anatomy_);
    writeBytes(path, bytes);

    jet::Error read = failureOf([&] { exportTable(path.string(), "Customer"); }, "export");
    EXPECT_EQ(read.number(), jet::err::kDatabaseCorrupt) << read.description();
    EXPECT_NE(read.description().find(path.string()), std::string::npos) << read.description();

    // Once a read has met the damage, no change goes in, not even to the
    // intact table.
    jet::Error write = failureOf(
        [&] {
          auto db = jet::Database::open(path.string());
          try {
            for (auto cursor = db->table("Customer").scan(); cursor->next();) {
            }
          } catch (const jet::Error&) {
            // The damage, as the export above met it.
          }
          db->table("Inventory").insert({jet::Value::longInt(999), jet::Value::text("new")});
        },
        "insert");
    EXPECT_EQ(write.number(), jet::err::kDatabaseCorrupt) << write.description();
    EXPECT_EQ(readBytes(path), bytes) << "the damaged file was written";

    const fs::path compacted = dir_ / "compacted.mdb";
    jet::Error compact = failureOf([&] { jet::Database::compact(path.string(), compacted.string()); }, "compact");
    EXPECT_EQ(compact.number(), jet::err::kDatabaseCorrupt) << compact.description();
    EXPECT_NE(compact.description().find("not compacted"), std::string::npos) << compact.description();
    EXPECT_FALSE(fs::exists(compacted));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
        << "compaction left a file behind";

    const fs::path repaired = dir_ / "repaired.mdb";
    // Where the cut takes the catalog's record of the table (its properties
    // may lie beyond its definition), nothing of the file can be read:
    // check and repair fail naming it.
    auto unreadableCatalog = [&](const jet::Error& e, const char* what) {
      EXPECT_TRUE(damage.catalogMayBeLost) << what << ": " << e.description();
      EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt) << what << ": " << e.description();
      EXPECT_NE(e.description().find(path.string()), std::string::npos) << what << ": " << e.description();
    };
    try {
      const std::vector<std::string> problems = jet::checkDatabase(path.string());
      EXPECT_FALSE(problems.empty());
      if (damage.checkSaysOnce) {
        EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                                [&](const std::string& p) { return p.find(damage.checkSaysOnce) != std::string::npos; }),
                  1);
      }
    } catch (const jet::Error& e) {
      unreadableCatalog(e, "check");
    }
    std::optional<jet::RepairReport> repairing;
    try {
      repairing = jet::Database::repair(path.string(), repaired.string());
    } catch (const jet::Error& e) {
      unreadableCatalog(e, "repair");
      EXPECT_FALSE(fs::exists(repaired));
      continue;
    }
    const jet::RepairReport& report = *repairing;
    EXPECT_TRUE(report.lostAnything());
    ASSERT_EQ(report.tables.size(), 2u);
    const jet::TableRepair& items = report.tables[0];
    const jet::TableRepair& customers = report.tables[1];
    EXPECT_EQ(items.table, "Inventory");
    EXPECT_TRUE(items.intact()) << items.damage;
    EXPECT_EQ(items.recovered, uint32_t{kItems});
    EXPECT_EQ(customers.table, "Customer");
    EXPECT_FALSE(customers.intact());
    EXPECT_FALSE(customers.damage.empty());
    if (customers.counted) {
      EXPECT_EQ(*customers.counted, uint32_t{kCustomers});
      EXPECT_GT(customers.lost(), 0u);
      EXPECT_EQ(customers.recovered + customers.lost(), uint32_t{kCustomers});
    }
    EXPECT_EQ(readBytes(path), bytes) << "repair into a new file changed the damaged one";
    EXPECT_EQ(jet::checkDatabase(repaired.string()), std::vector<std::string>{});
    readback::expectReadersAgree(repaired.string(), "Inventory");
    if (customers.counted) {
      readback::expectReadersAgree(repaired.string(), "Customer");
      auto db = jet::Database::open(repaired.string(), true);
      EXPECT_EQ(db->table("Customer").rowCount(), customers.recovered);
    }
    fs::remove(repaired);
  }
}

// A sound file: repair in place loses nothing, and the file reads as before.
TEST_P(Damaged, RepairOfASoundFileLosesNothing) {
  const fs::path path = dir_ / "sound.mdb";
  const jet::RepairReport report = jet::Database::repair(path.string());
  EXPECT_FALSE(report.lostAnything());
  for (const std::string& line : report.lines()) EXPECT_NE(line.find("rows recovered"), std::string::npos) << line;
  EXPECT_EQ(jet::checkDatabase(path.string()), std::vector<std::string>{});
  auto db = jet::Database::open(path.string(), true);
  EXPECT_EQ(db->table("Customer").rowCount(), uint32_t{kCustomers});
}

INSTANTIATE_TEST_SUITE_P(Formats, Damaged, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
