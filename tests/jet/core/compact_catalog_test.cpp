// Compaction keeps saved queries and relationships: both independent
// readers find the same MSysQueries and MSysRelationships rows, and the
// queries' catalog rows, in the compacted file as in the Access-written one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jet/check.h"
#include "jet/database.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using readback::CsvRow;

// The rows of `table` restricted to the columns `header` names (in that
// order), sorted; rows for which `keep` is false are left out.
std::vector<CsvRow> project(const std::vector<CsvRow>& table, const CsvRow& header,
                            bool (*keep)(const CsvRow& header, const CsvRow& row)) {
  std::vector<CsvRow> out;
  for (size_t r = 1; r < table.size(); ++r) {
    if (!keep(table[0], table[r])) continue;
    CsvRow row;
    for (const std::string& name : header) {
      auto at = std::find(table[0].begin(), table[0].end(), name);
      row.push_back(at == table[0].end() ? "<missing>" : table[r][static_cast<size_t>(at - table[0].begin())]);
    }
    out.push_back(row);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string cell(const CsvRow& header, const CsvRow& row, const std::string& name) {
  auto at = std::find(header.begin(), header.end(), name);
  return at == header.end() ? "" : row[static_cast<size_t>(at - header.begin())];
}

bool anyRow(const CsvRow&, const CsvRow&) { return true; }
bool queryObject(const CsvRow& header, const CsvRow& row) { return cell(header, row, "Type") == "5"; }
// Relationships of Access's navigation-pane tables go with those tables,
// which a compacted file does not have.
bool userRelationship(const CsvRow& header, const CsvRow& row) {
  return cell(header, row, "szObject").rfind("MSys", 0) != 0;
}

struct Case {
  const char* file;
  const char* table;
  CsvRow columns;
  bool (*keep)(const CsvRow&, const CsvRow&);
  size_t rows;  // rows expected to be kept, so an empty table cannot pass
};

TEST(CompactCatalog, QueriesAndRelationshipsSurvive) {
  const fs::path fixtures = fs::path(BRAMLO_FIXTURES_DIR) / "jet";
  const testsupport::TempFolder temp;
  const fs::path& dir = temp.path();
  const CsvRow queryColumns{"ObjectId", "Attribute", "Order", "Name1", "Name2", "Expression", "Flag"};
  const CsvRow objectColumns{"Id", "ParentId", "Name", "Type", "Flags"};
  const CsvRow relationshipColumns{"szRelationship", "grbit", "ccolumn", "icolumn", "szObject", "szColumn",
                                   "szReferencedObject", "szReferencedColumn"};
  const Case cases[] = {
      {"V1997-queryTestV1997.mdb", "MSysQueries", queryColumns, anyRow, 0},
      {"V1997-queryTestV1997.mdb", "MSysObjects", objectColumns, queryObject, 0},
      {"V2000-queryTestV2000.mdb", "MSysQueries", queryColumns, anyRow, 0},
      {"V2000-queryTestV2000.mdb", "MSysObjects", objectColumns, queryObject, 0},
      {"V2000-indexTestV2000.mdb", "MSysRelationships", relationshipColumns, userRelationship, 2},
      {"V2003-indexTestV2003.mdb", "MSysRelationships", relationshipColumns, userRelationship, 2},
  };
  for (const Case& c : cases) {
    const std::string source = (dir / c.file).string();
    const std::string compacted = source + ".compacted";
    if (!fs::exists(source)) {
      fs::copy_file(fixtures / c.file, source);
      fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
      jet::Database::compact(source, compacted);
      EXPECT_EQ(jet::checkDatabase(compacted), std::vector<std::string>{}) << c.file;
    }
    const std::vector<CsvRow> expected = project(readback::mdbExport(source, c.table), c.columns, c.keep);
    if (c.rows != 0) EXPECT_EQ(expected.size(), c.rows) << c.file;
    else EXPECT_FALSE(expected.empty()) << c.file << " " << c.table;
    EXPECT_EQ(project(readback::mdbExport(compacted, c.table), c.columns, c.keep), expected) << c.file << " " << c.table;
    EXPECT_EQ(project(readback::mdbReaderExport(compacted, c.table), c.columns, c.keep),
              project(readback::mdbReaderExport(source, c.table), c.columns, c.keep))
        << c.file << " " << c.table;
  }
}

}  // namespace
