/*
 * Reads a written file back through mdb-export, a node script using mdb-reader, and the engine's
 * own CSV export, parses each output as CSV rows, and compares them with expected rows. External
 * readers run as one shell command through popen, and their output is collected in full before
 * parsing. expectSame checks the row count, then each row's cell count, then each cell through
 * sameCell, which accepts numeric and date-text differences. expectReadersAgree takes the engine's
 * rows as the expected ones.
 */
#include "readback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "jet/csv_export.h"
#include "jet/database.h"

namespace readback {
namespace {

// Wraps the argument in single quotes for the shell; each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's turns into 'it'\''s'.
std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Runs a command and returns its standard output; a non-zero exit fails the
// calling test. The reader gets no standard input to wait on, and one that
// has not finished within five minutes is stopped and fails the test
// rather than holding up the whole run.
std::string run(const std::vector<std::string>& argv) {
  std::string command = "timeout 300 ";
  for (const std::string& a : argv) command += quoted(a) + " ";
  // Standard error is discarded, so a failing reader is reported only by its exit status.
  command += "</dev/null 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  std::array<char, 65536> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << command << " exited with status " << status;
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  // Sorted so that table lists from different readers compare regardless of the order each prints
  // them in.
  std::sort(out.begin(), out.end());
  return out;
}

bool parseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Accepts only when strtod consumed the whole string, so "12abc" is not a number.
  return end == s.c_str() + s.size();
}

bool parseInstant(const std::string& s, long long& out) {
  int y, m, d, hh, mm, ss;
  char tail;
  // The trailing %c makes any text after the seconds a seventh conversion, which is rejected.
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &m, &d, &hh, &mm, &ss, &tail) != 6) return false;
  // Counts March as the first month so a leap day falls at the end of the year; January 2000
  // becomes month 13 of 1999. Results are only compared for equality, so the day count's origin
  // does not matter.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  // The month term gives the days before the month: March gives (0+2)/5 = 0, April gives (153+2)/5
  // = 31.
  long long days = 365LL * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d;
  out = ((days * 24 + hh) * 60 + mm) * 60 + ss;
  return true;
}

void expectSame(const std::vector<CsvRow>& expected, std::vector<CsvRow> actual, const std::string& who,
                bool anyOrder) {
  ASSERT_EQ(actual.size(), expected.size()) << who << ": row count (header included)";
  std::vector<CsvRow> want = expected;
  // Sorting from the second row keeps the header first.
  if (anyOrder && want.size() > 1) {
    std::sort(want.begin() + 1, want.end());
    std::sort(actual.begin() + 1, actual.end());
  }
  for (size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(actual[r].size(), want[r].size()) << who << ": cells in row " << r;
    for (size_t c = 0; c < want[r].size(); ++c)
      EXPECT_TRUE(sameCell(want[r][c], actual[r][c]))
          << who << " row " << r << " column " << c << ": expected '" << want[r][c] << "', got '"
          << actual[r][c] << "'";
  }
}

}  // namespace

std::vector<CsvRow> parseCsv(const std::string& text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool quotedField = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quotedField) {
      // Two quotes inside a quoted field give one; ++i skips the second.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quotedField = false;
      else field += c;
    } else if (c == '"') {
      quotedField = true;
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
    }
  }
  // Keeps a last record that has no closing newline; empty text gives no rows.
  if (!row.empty() || !field.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

bool sameCell(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  double a, b;
  if (parseNumber(expected, a) && parseNumber(actual, b))
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
  long long ta, tb;
  return parseInstant(expected, ta) && parseInstant(actual, tb) && ta == tb;
}

std::vector<CsvRow> mdbExport(const std::string& file, const std::string& table) {
  // Dates and times use the one pattern parseInstant reads.
  return parseCsv(run({"mdb-export", "-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", file, table}));
}

std::vector<CsvRow> mdbReaderExport(const std::string& file, const std::string& table) {
  return parseCsv(run({"node", std::string(BRAMLO_SOURCE_DIR) + "/tests/node/export.mjs", file, table}));
}

std::vector<CsvRow> engineExport(const std::string& file, const std::string& table) {
  auto db = jet::Database::open(file, true);
  std::ostringstream out;
  jet::exportCsv(db->table(table), out);
  return parseCsv(out.str());
}

std::vector<std::string> mdbToolsTables(const std::string& file) { return lines(run({"mdb-tables", "-1", file})); }

std::vector<std::string> mdbReaderTables(const std::string& file) {
  return lines(run({"node", std::string(BRAMLO_SOURCE_DIR) + "/tests/node/export.mjs", file}));
}

void expectTableReads(const std::string& file, const std::string& table, const std::vector<CsvRow>& expected,
                      bool anyOrder) {
  // Each comparison runs on its own; a failed assertion in one ends only that comparison.
  expectSame(expected, mdbExport(file, table), "mdb-export " + table, anyOrder);
  expectSame(expected, mdbReaderExport(file, table), "mdb-reader " + table, anyOrder);
  expectSame(expected, engineExport(file, table), "engine " + table, anyOrder);
}

void expectReadersAgree(const std::string& file, const std::string& table) {
  std::vector<CsvRow> ours = engineExport(file, table);
  expectSame(ours, mdbExport(file, table), "mdb-export " + table, true);
  expectSame(ours, mdbReaderExport(file, table), "mdb-reader " + table, true);
}

}  // namespace readback
