// Every user table of every Access-written fixture reads exactly as the
// independent reader's dump says, cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "jet/csv_export.h"
#include "jet/database.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = BRAMLO_FIXTURES_DIR;

using CsvRow = std::vector<std::string>;

// RFC 4180 records: quoted fields may hold quotes (doubled) and line breaks.
std::vector<CsvRow> parseCsv(const std::string& text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else {
      field += c;
      any = true;
    }
  }
  if (!row.empty() || !field.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool parseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// Seconds since 0000-03-01 of "YYYY-MM-DD HH:MM:SS", or false.
bool parseInstant(const std::string& s, long long& out) {
  int y, m, d, hh, mm, ss;
  char tail;
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &m, &d, &hh, &mm, &ss, &tail) != 6) return false;
  if (m <= 2) { y -= 1; m += 12; }
  long long days = 365LL * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d;
  out = ((days * 24 + hh) * 60 + mm) * 60 + ss;
  return true;
}

// The dump drops the hyphen between the last two GUID groups; the true text
// has it.
bool isGuidText(const std::string& s) { return s.size() >= 36 && s.front() == '{' && s.back() == '}'; }
std::string withoutHyphens(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

bool sameCell(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  double a, b;
  if (parseNumber(expected, a) && parseNumber(actual, b))
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
  long long ta, tb;
  if (parseInstant(expected, ta) && parseInstant(actual, tb)) return ta == tb;
  if (isGuidText(expected) && isGuidText(actual)) return withoutHyphens(expected) == withoutHyphens(actual);
  return false;
}

struct TableCase {
  std::string file;
  std::string table;
  uint32_t rows;
};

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

  std::vector<CsvRow> expected = parseCsv(readFile(kFixtures / "jet-expected" / c.file / (c.table + ".csv")));
  std::vector<CsvRow> actual = parseCsv(out.str());
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(actual.size(), expected.size()) << "row count";
  EXPECT_EQ(actual.size() - 1, c.rows);
  EXPECT_EQ(table.rowCount(), c.rows);
  EXPECT_EQ(actual[0], expected[0]) << "header";
  if (comparedAsMultiset(c)) {
    std::sort(expected.begin() + 1, expected.end());
    std::sort(actual.begin() + 1, actual.end());
  }
  for (size_t r = 1; r < expected.size(); ++r) {
    ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
    for (size_t col = 0; col < expected[r].size(); ++col)
      EXPECT_TRUE(sameCell(expected[r][col], actual[r][col]))
          << c.file << " " << c.table << " row " << r << " column " << expected[0][col] << ": expected '"
          << expected[r][col] << "', got '" << actual[r][col] << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTableTest, ::testing::ValuesIn(fixtureTables()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                           std::string name = info.param.file.substr(0, info.param.file.size() - 4) + "_" +
                                              info.param.table;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name + "_" + std::to_string(info.index);
                         });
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
    std::vector<std::string> all = db->tableNames(true);
    EXPECT_TRUE(std::find(all.begin(), all.end(), "MSysObjects") != all.end()) << dir.path().filename();
  }
}

}  // namespace
