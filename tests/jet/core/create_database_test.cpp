// A new database of either version opens in both independent readers and
// in our engine, with the system catalog in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jet/database.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class CreateDatabaseTest : public ::testing::TestWithParam<jet::Format> {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }

 private:
  testsupport::TempFolder dir_;
};

TEST_P(CreateDatabaseTest, NewFileHasTheSystemCatalog) {
  const std::string file = path("new.mdb");
  {
    // The braces end db's lifetime before the external readers below open the file.
    auto db = jet::Database::create(file, GetParam());
    EXPECT_EQ(db->format(), GetParam());
    // tableNames() without an argument leaves system tables out, so a new file lists none; passing
    // true brings them in.
    EXPECT_TRUE(db->tableNames().empty());
    std::vector<std::string> system = db->tableNames(true);
    for (const char* name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
      EXPECT_NE(std::find(system.begin(), system.end(), name), system.end()) << name;
  }
  // Both readers also find no user tables, so the system catalog stays hidden from them too.
  EXPECT_TRUE(readback::mdbToolsTables(file).empty());
  EXPECT_TRUE(readback::mdbReaderTables(file).empty());
  std::vector<readback::CsvRow> objects = readback::mdbExport(file, "MSysObjects");
  std::vector<std::string> names;
  // Row 0 of the export is the CSV header, so reading starts at row 1; column 2 holds the object
  // name.
  for (size_t r = 1; r < objects.size(); ++r) names.push_back(objects[r][2]);
  // Sorting makes the check independent of catalog row order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Databases", "MSysACEs", "MSysDb", "MSysObjects", "MSysQueries",
                                             "MSysRelationships", "Relationships", "Tables"}));
  readback::expectReadersAgree(file, "MSysObjects");
  readback::expectReadersAgree(file, "MSysACEs");
}

TEST_P(CreateDatabaseTest, RefusesAnExistingFile) {
  const std::string file = path("twice.mdb");
  // The first create must succeed; its handle is dropped.
  jet::Database::create(file, GetParam());
  try {
    jet::Database::create(file, GetParam());
    FAIL() << "a second create succeeded";
  } catch (const jet::Error& e) {
    // Refusal comes as a jet::Error numbered 3204, not as any other exception.
    EXPECT_EQ(e.number(), 3204);
  }
}

// The name generator gives each instance a readable suffix, Jet3 or Jet4.
INSTANTIATE_TEST_SUITE_P(Versions, CreateDatabaseTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
