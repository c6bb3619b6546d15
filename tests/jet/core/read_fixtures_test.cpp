// Every user table of every Access-written fixture reads exactly as the
// independent reader's dump says, cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "jet/csv_export.h"
#include "jet/database.h"
#include "readback.h"

namespace {

namespace fs = std::filesystem;

// Fixture databases are looked for under the "jet" folder here, and their expected dumps under
// "jet-expected", in one subfolder per fixture file named after it.
const fs::path kFixtures = BRAMLO_FIXTURES_DIR;

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string, so its
// list adds no cases.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The dump drops the hyphen between the last two GUID groups; the true text
// has it.
bool isGuidText(const std::string& s) { return s.size() >= 36 && s.front() == '{' && s.back() == '}'; }
// Every hyphen goes, wherever it stands, so "{A-B-C}" and "{AB-C}" both become "{ABC}" and compare
// equal.
std::string withoutHyphens(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// Hyphens are ignored only when both cells look like braced GUID text; every other cell is judged
// by the shared readback::sameCell rule.
bool sameCell(const std::string& expected, const std::string& actual) {
  if (isGuidText(expected) && isGuidText(actual)) return withoutHyphens(expected) == withoutHyphens(actual);
  return readback::sameCell(expected, actual);
}

// One fixture table to check: the fixture's file name (also its folder name under jet-expected),
// the table's name, and the row count that _tables.txt gives for it.
struct TableCase {
  std::string file;
  std::string table;
  uint32_t rows;
};

// Lets gtest print a case as "file table" in failure messages instead of as raw bytes.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.file << " " << c.table; }

// Each line of _tables.txt reads "name<TAB>rows" and is split at its last tab, so a tab inside a
// name stays in the name; a line with no tab is skipped, and a count that is not a number throws
// from stoul. With no jet-expected folder, the list is empty.
std::vector<TableCase> fixtureTables() {
  std::vector<TableCase> cases;
  const fs::path expected = kFixtures / "jet-expected";
  if (!fs::exists(expected)) return cases;
  for (const auto& dir : fs::directory_iterator(expected)) {
    if (!dir.is_directory()) continue;
    std::istringstream list(readFile(dir.path() / "_tables.txt"));
    std::string line;
    while (std::getline(list, line)) {
      size_t tab = line.rfind('\t');
      if (tab == std::string::npos) continue;
      cases.push_back({dir.path().filename().string(), line.substr(0, tab),
                       static_cast<uint32_t>(std::stoul(line.substr(tab + 1)))});
    }
  }
  // Sorting by file plus table fixes the case order, and so the index suffix in each test name,
  // whatever order the directory is listed in.
  std::sort(cases.begin(), cases.end(), [](auto& a, auto& b) { return a.file + a.table < b.file + b.table; });
  return cases;
}

// Tables holding rows moved to overflow pages: the dump lists a moved row
// where its copy lies, we list it where its pointer stands.
bool comparedAsMultiset(const TableCase& c) { return c.file == "V2000-overflowTestV2000.mdb"; }

class FixtureTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(FixtureTableTest, ExportMatchesIndependentDump) {
  const TableCase& c = GetParam();
  auto db = jet::Database::open((kFixtures / "jet" / c.file).string(), true);
  jet::Table& table = db->table(c.table);
  std::ostringstream out;
  jet::exportCsv(table, out);

  std::vector<readback::CsvRow> expected = readback::parseCsv(readFile(kFixtures / "jet-expected" / c.file / (c.table + ".csv")));
  std::vector<readback::CsvRow> actual = readback::parseCsv(out.str());
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(actual.size(), expected.size()) << "row count";
  // The parsed export begins with its header row, so the data rows number one fewer than its size.
  EXPECT_EQ(actual.size() - 1, c.rows);
  EXPECT_EQ(table.rowCount(), c.rows);
  EXPECT_EQ(actual[0], expected[0]) << "header";
  if (comparedAsMultiset(c)) {
    // Sorting starts at index 1 so that the header row stays first.
    std::sort(expected.begin() + 1, expected.end());
    std::sort(actual.begin() + 1, actual.end());
  }
  for (size_t r = 1; r < expected.size(); ++r) {
    // Stopping here when a row's width differs keeps the column loop below from indexing past the
    // shorter row.
    ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
    for (size_t col = 0; col < expected[r].size(); ++col)
      EXPECT_TRUE(sameCell(expected[r][col], actual[r][col]))
          << c.file << " " << c.table << " row " << r << " column " << expected[0][col] << ": expected '"
          << expected[r][col] << "', got '" << actual[r][col] << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTableTest, ::testing::ValuesIn(fixtureTables()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                           // The last four characters of the file name are dropped, and every
                           // character that is not alphanumeric becomes '_', so
                           // "V2000-overflowTestV2000.mdb" with table "T 1" gives
                           // "V2000_overflowTestV2000_T_1"; the appended index keeps names
                           // distinct when two cases map to the same text.
                           std::string name = info.param.file.substr(0, info.param.file.size() - 4) + "_" +
                                              info.param.table;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + "_" + std::to_string(info.index);
                         });
// Without any fixtures the suite has no cases, and this keeps gtest from failing the run for it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FixtureTableTest);

// The user tables each file lists are exactly those the dump covers.
TEST(FixtureCatalog, UserTablesMatchDumpList) {
  const fs::path expected = kFixtures / "jet-expected";
  if (!fs::exists(expected)) GTEST_SKIP() << "no fixtures at " << kFixtures;
  for (const auto& dir : fs::directory_iterator(expected)) {
    if (!dir.is_directory()) continue;
    std::vector<std::string> listed;
    std::istringstream list(readFile(dir.path() / "_tables.txt"));
    std::string line;
    while (std::getline(list, line))
      if (size_t tab = line.rfind('\t'); tab != std::string::npos) listed.push_back(line.substr(0, tab));
    auto db = jet::Database::open((kFixtures / "jet" / dir.path().filename()).string(), true);
    std::vector<std::string> names = db->tableNames();
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, listed) << dir.path().filename();
    // Passing true also lists system tables, and MSysObjects must be among them.
    std::vector<std::string> all = db->tableNames(true);
    EXPECT_TRUE(std::find(all.begin(), all.end(), "MSysObjects") != all.end()) << dir.path().filename();
  }
}

}  // namespace
