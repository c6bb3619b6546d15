// Damaged, truncated and foreign files give jet::Error with Jet's number and
// the file's name, never a crash, a hang or a read out of bounds (the test
// build runs under AddressSanitizer and UBSan).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "jet/bytes.h"
#include "jet/csv_export.h"
#include "jet/database.h"
#include "jet/format.h"
#include "jet/table_impl.h"
#include "file_bytes.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

// Tests that need fixtures are skipped in SetUp when this folder is absent.
const fs::path kFixtures = fs::path(BRAMLO_FIXTURES_DIR) / "jet";

// Opens the file and exports every user table, as `bramlo-db export` would.
void readEverything(const std::string& path) {
  // The second argument opens read-only, so no damaged input is ever written back.
  auto db = jet::Database::open(path, true);
  for (const std::string& name : db->tableNames()) {
    // The CSV output is discarded; exporting only makes every row and value be read.
    std::ostringstream sink;
    jet::exportCsv(db->table(name), sink);
  }
}

// Where the parts of a fixture's one user table lie.
struct Anatomy {
  jet::Layout layout;
  // First page of the table's definition (TDEF).
  uint32_t tdefPage = 0;
  // Page of the first row a scan returns.
  uint32_t firstDataPage = 0;
  jet::RowPointer usageMap;
};

// The table must hold at least one row, because the first scanned row's page is taken as the data
// page.
Anatomy anatomyOf(const fs::path& file, const std::string& table) {
  auto db = jet::Database::open(file.string(), true);
  // A reference dynamic_cast throws std::bad_cast if the table is not a TableImpl.
  auto& impl = dynamic_cast<jet::TableImpl&>(db->table(table));
  const jet::TableDefinition& def = impl.definition();
  auto cursor = impl.scan();
  EXPECT_TRUE(cursor->next());
  return {jet::layoutFor(db->format()), def.firstPage(), cursor->rowId().page,
          jet::RowPointer::decode(def.usedPagesPointer)};
}

class DamagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "no fixtures at " << kFixtures;
  }

  // Reads `bytes` back from a file and returns the error raised.
  jet::Error failureOf(const std::vector<uint8_t>& bytes, const std::string& name = "damaged.mdb") {
    // Each call overwrites the same file in the temporary folder.
    const fs::path path = dir_ / name;
    writeBytes(path, bytes);
    try {
      readEverything(path.string());
    } catch (const jet::Error& e) {
      // Only jet::Error is caught; any other exception escapes and fails the test.
      return e;
    }
    ADD_FAILURE() << "reading " << name << " raised no error";
    // Error number 0 matches none of the expected numbers, so the caller's checks also fail.
    return jet::Error(0, "");
  }

  testsupport::TempFolder temp_;
  // Members are initialised in declaration order, so temp_ already exists when its path is read
  // here.
  fs::path dir_ = temp_.path();
};

TEST_F(DamagedFile, MissingFileIs3024) {
  try {
    jet::Database::open((dir_ / "absent.mdb").string(), true);
    FAIL() << "no error";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kFileNotFound);
    EXPECT_NE(e.description().find("absent.mdb"), std::string::npos) << e.description();
  }
}

TEST_F(DamagedFile, AFolderIs3024NamingItAFolderHoweverItIsOpened) {
  // The folder must be reported the same way whether it is opened read-only or writable.
  for (const bool readOnly : {true, false}) {
    try {
      jet::Database::open(dir_.string(), readOnly);
      FAIL() << "no error, read-only " << readOnly;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kFileNotFound) << readOnly;
      EXPECT_NE(e.description().find("it is a folder"), std::string::npos) << e.description();
    }
  }
}

// Each case is either non-Jet bytes or a Jet4 fixture with one byte changed or cut short, and each
// must give kUnrecognizedFormat, not kDatabaseCorrupt.
TEST_F(DamagedFile, ForeignAndTruncatedHeadersAre3343) {
  const std::vector<uint8_t> jet4 = readBytes(kFixtures / "V2000-delTestV2000.mdb");
  std::vector<uint8_t> text(5000, 'x');
  std::vector<uint8_t> otherVersion = jet4;
  otherVersion[0x14] = 3;
  std::vector<uint8_t> noMagic = jet4;
  noMagic[1] = 0;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"text", text},
      {"version 3", otherVersion},
      {"no magic", noMagic},
      {"half a Jet4 header page", {jet4.begin(), jet4.begin() + 3000}},
  };
  for (const auto& [what, bytes] : cases) {
    jet::Error e = failureOf(bytes, "foreign.mdb");
    EXPECT_EQ(e.number(), jet::err::kUnrecognizedFormat) << what << ": " << e.description();
    EXPECT_NE(e.description().find("foreign.mdb"), std::string::npos) << what << ": " << e.description();
  }
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const Anatomy&)> apply;
};

// Each damage, applied to a Jet3 and a Jet4 file, gives 3049 naming the file.
TEST_F(DamagedFile, StructuralDamageIs3049) {
  // Every damage finds its byte as page number times the layout's page size plus a field offset
  // from the same layout, so one list serves Jet3 and Jet4; with 4096-byte pages, page 2 starts at
  // byte 8192. size_t{} widens the page number before multiplying so the product cannot overflow
  // 32 bits.
  const std::vector<Damage> damages = {
      {"file cut after the catalog",
       [](auto& b, const Anatomy& a) { b.resize(size_t{a.tdefPage} * a.layout.pageSize); }},
      {"TDEF chain loops",
       [](auto& b, const Anatomy& a) { jet::writeU32(b, size_t{a.tdefPage} * a.layout.pageSize + 4, a.tdefPage); }},
      {"TDEF continues outside the file",
       [](auto& b, const Anatomy& a) { jet::writeU32(b, size_t{a.tdefPage} * a.layout.pageSize + 4, 0x00FFFFFF); }},
      {"impossible column count",
       [](auto& b, const Anatomy& a) {
         // 0xFFFF is the largest value a 16-bit count can hold.
         jet::writeU16(b, size_t{a.tdefPage} * a.layout.pageSize + a.layout.tdefColumnCount, 0xFFFF);
       }},
      {"impossible index count",
       [](auto& b, const Anatomy& a) {
         jet::writeU32(b, size_t{a.tdefPage} * a.layout.pageSize + a.layout.tdefRealIndexCount, 0x7FFFFFFF);
       }},
      {"usage map outside the file",
       [](auto& b, const Anatomy& a) {
         jet::writeU32(b, size_t{a.tdefPage} * a.layout.pageSize + a.layout.tdefUsedPages, 0xFFFFFF00);
       }},
      {"data page claims too many rows",
       [](auto& b, const Anatomy& a) {
         jet::writeU16(b, size_t{a.firstDataPage} * a.layout.pageSize + a.layout.dataRowCount, 0x7FFF);
       }},
      {"row offset before the offset table",
       [](auto& b, const Anatomy& a) {
         // Offset 2 points inside the page header, ahead of the row offset table.
         jet::writeU16(b, size_t{a.firstDataPage} * a.layout.pageSize + a.layout.dataRowTable, 2);
       }},
      {"row column count larger than the row",
       [](auto& b, const Anatomy& a) {
         size_t page = size_t{a.firstDataPage} * a.layout.pageSize;
         // Masking drops the flag bits, leaving the first row's offset within its page.
         size_t row = page + (jet::readU16(b, page + a.layout.dataRowTable) & jet::row_flag::kOffsetMask);
         b[row] = 0xFF;
         // In Jet4 the row's column count is two bytes, so both are set.
         if (a.layout.jet4()) b[row + 1] = 0xFF;
       }},
      {"overflow pointer outside the file",
       [](auto& b, const Anatomy& a) {
         size_t page = size_t{a.firstDataPage} * a.layout.pageSize;
         uint16_t raw = jet::readU16(b, page + a.layout.dataRowTable);
         // Flags the first row as an overflow pointer, then puts a pointer past the end of the
         // file in the row's first four bytes.
         jet::writeU16(b, page + a.layout.dataRowTable, raw | jet::row_flag::kOverflowPointer);
         jet::writeU32(b, page + (raw & jet::row_flag::kOffsetMask), 0xFFFFFF00);
       }},
  };
  for (const char* file : {"V1997-delTestV1997.mdb", "V2000-delTestV2000.mdb"}) {
    // Each damage is applied to a fresh copy of the original, so damages never add up.
    const std::vector<uint8_t> original = readBytes(kFixtures / file);
    const Anatomy anatomy = anatomyOf(kFixtures / file, "Table");
    for (const Damage& damage : damages) {
      std::vector<uint8_t> bytes = original;
      damage.apply(bytes, anatomy);
      jet::Error e = failureOf(bytes);
      EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt) << file << ", " << damage.what << ": " << e.description();
      EXPECT_NE(e.description().find("damaged.mdb"), std::string::npos)
          << file << ", " << damage.what << ": " << e.description();
    }
  }
}

// Random byte changes all over small files (header, catalog, TDEFs, data,
// long values, usage maps): every outcome is either a clean read or a
// jet::Error naming the file.
TEST_F(DamagedFile, RandomCorruptionNeverCrashes) {
  // A fixed seed makes every round repeat exactly.
  std::mt19937 random(20261215);
  for (const char* file : {"V1997-test2V1997.mdb", "V2000-test2V2000.mdb", "V2000-overflowTestV2000.mdb"}) {
    const std::vector<uint8_t> original = readBytes(kFixtures / file);
    int errors = 0;
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = original;
      // Rounds cycle through 1 to 8 changes: round 0 makes 1, round 7 makes 8, round 8 makes 1
      // again.
      const int changes = 1 + round % 8;
      for (int k = 0; k < changes; ++k) {
        size_t at = random() % bytes.size();
        bytes[at] = static_cast<uint8_t>(random());
      }
      const fs::path path = dir_ / "mutated.mdb";
      writeBytes(path, bytes);
      try {
        readEverything(path.string());
      } catch (const jet::Error& e) {
        ++errors;
        // A change to the header can give kUnrecognizedFormat rather than kDatabaseCorrupt, so
        // either number is accepted.
        EXPECT_TRUE(e.number() == jet::err::kDatabaseCorrupt || e.number() == jet::err::kUnrecognizedFormat)
            << file << " round " << round << ": " << e.number() << " " << e.description();
        EXPECT_NE(e.description().find("mutated.mdb"), std::string::npos)
            << file << " round " << round << ": " << e.description();
      }
    }
    // The error count is only recorded; no minimum or maximum is asserted.
    RecordProperty(std::string(file) + " errors", errors);
  }
}

}  // namespace
