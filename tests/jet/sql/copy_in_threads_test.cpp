// A copy of many rows into a table without a unique index carries the rows
// over as stored and makes their keys in other threads, batch by batch,
// while it reads on. The rows and every index come out as when each row is
// keyed as it is read (check and the three readers agree), into another
// file or the source's own, into empty indexes or indexes holding an
// entry; a row whose key cannot be made, or a damaged source row, fails the
// copy with the error of the first bad row in reading order, and the rows
// stored before it are taken back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/file_bytes.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/core/readback.h"
#include "jet/dao.h"
#include "jet/database.h"
#include "jet/format.h"
#include "test_support.h"

namespace {

using jet::Value;
using jet::dao::DBEngine;

constexpr const char* kColumns = "(k LONG, a TEXT(255), b TEXT(255), c TEXT(255), d TEXT(255))";

// Keys of all four text columns this long cannot be made in a Jet4 file: a
// '¼' takes two key bytes.
std::string quarters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "\xc2\xbc";
  return text;
}

// Row i of the source: k repeats every 1000 rows, so that the index on k
// orders ties by row; a's key is often longer than an entry holds in
// itself, and a is sometimes Null. As the readers print it, or as values.
readback::CsvRow sourceText(int i) {
  const std::string a =
      i % 17 == 0 ? "" : "Line " + std::to_string(i % 3000) + std::string(static_cast<size_t>(i % 23), 'x');
  return {std::to_string(i % 1000), a, i % 5 == 0 ? "b" : "", "", ""};
}

jet::Row sourceRow(int i) {
  const readback::CsvRow text = sourceText(i);
  jet::Row row = {Value::longInt(i % 1000)};
  for (size_t c = 1; c < text.size(); ++c) row.push_back(text[c].empty() ? Value::null() : Value::text(text[c]));
  return row;
}

// Writes a Jet4 source file whose table Source holds `rows` rows, those at
// `badRows` with keys too long for Target's index on (a, b, c, d), each
// longer than the one before, so that their errors differ.
void writeSource(const std::string& file, int rows, const std::vector<int>& badRows = {}) {
  auto db = DBEngine::CreateDatabase(file, jet::Format::Jet4);
  db->Execute(std::string("CREATE TABLE Source ") + kColumns);
  jet::Table& source = db->engine().table("Source");
  for (int i = 0; i < rows; ++i) {
    const auto bad = std::find(badRows.begin(), badRows.end(), i);
    if (bad == badRows.end()) {
      source.insert(sourceRow(i));
    } else {
      const Value text = Value::text(quarters(240 + static_cast<size_t>(bad - badRows.begin())));
      source.insert({Value::longInt(i), text, text, text, text});
    }
  }
  db->Close();
}

// Target, in `file` (created when `create`), indexed on k descending and
// on all four text columns, neither unique; holding one row when `holdsRow`.
void addTarget(const std::string& file, bool create, bool holdsRow) {
  auto db = create ? DBEngine::CreateDatabase(file, jet::Format::Jet4) : DBEngine::OpenDatabase(file);
  db->Execute(std::string("CREATE TABLE Target ") + kColumns);
  db->Execute("CREATE INDEX ByK ON Target (k DESC)");
  db->Execute("CREATE INDEX ByText ON Target (a, b, c, d)");
  if (holdsRow) db->Execute("INSERT INTO Target (k, a) VALUES (5, 'Line 1')");
  db->Close();
}

// The copy statement, from the source's own file or into another.
std::string copyStatement(const std::string& target) {
  return "INSERT INTO Target" + (target.empty() ? std::string() : " IN " + jet::dao::SqlText(target)) +
         " SELECT * FROM Source";
}

TEST(CopyInThreads, RowsAndIndexesComeOutAsStoredRowByRow) {
  constexpr int kRows = 50000;  // some batches more than are keyed ahead
  sqltest::TempFolder folder;
  const std::string pristine = folder.file("pristine.mdb");
  writeSource(pristine, kRows);
  std::vector<readback::CsvRow> copied;
  for (int i = 0; i < kRows; ++i) copied.push_back(sourceText(i));
  for (const bool otherFile : {true, false}) {
    for (const bool holdsRow : {false, true}) {
      SCOPED_TRACE(std::string(otherFile ? "another file" : "the source's file") +
                   (holdsRow ? ", indexes holding a row" : ", empty indexes"));
      const std::string source = folder.file("source.mdb"), target = folder.file("target.mdb");
      std::filesystem::copy_file(pristine, source, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(target);
      addTarget(otherFile ? target : source, otherFile, holdsRow);
      auto db = DBEngine::OpenDatabase(source);
      db->Execute(copyStatement(otherFile ? target : ""));
      EXPECT_EQ(db->RecordsAffected(), kRows);
      db->Close();
      const std::string written = otherFile ? target : source;
      EXPECT_EQ(jet::checkDatabase(written), std::vector<std::string>{});
      std::vector<readback::CsvRow> expected = {{"k", "a", "b", "c", "d"}};
      if (holdsRow) expected.push_back({"5", "Line 1", "", "", ""});
      expected.insert(expected.end(), copied.begin(), copied.end());
      readback::expectTableReads(written, "Target", expected);
    }
  }
}

TEST(CopyInThreads, TheFirstBadRowInReadingOrderFailsTheCopyAndNothingStays) {
  struct Case {
    const char* what;
    int rows;
    std::vector<int> badKeys;
    int damaged;  // -1: none
    bool keyError;  // else the damage is the error raised
  };
  const Case cases[] = {
      {"a bad key in the one batch a small copy keys itself", 1000, {10, 20}, -1, true},
      {"two bad keys in batches keyed by other threads", 30000, {20000, 26000}, -1, true},
      {"a bad key held while a later row is found damaged", 30000, {20000}, 25000, true},
      {"a damaged row before a bad key", 30000, {25000}, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sqltest::TempFolder folder;
    const std::string source = folder.file("source.mdb"), target = folder.file("target.mdb");
    writeSource(source, c.rows, c.badKeys);
    addTarget(target, true, true);
    // The error the first bad key raises when its row is inserted alone.
    std::string keyError;
    {
      const std::string alone = folder.file("alone.mdb");
      addTarget(alone, true, false);
      const Value text = Value::text(quarters(240));
      try {
        DBEngine::OpenDatabase(alone)->Execute("INSERT INTO Target VALUES (1, ?, ?, ?, ?)", {text, text, text, text});
        FAIL() << "the bad key was stored";
      } catch (const jet::Error& e) {
        keyError = e.description();
      }
    }
    if (c.damaged >= 0) {
      // Row `damaged`'s first variable column is made to start past the
      // row's end (its offset lies before the variable count and the one
      // byte of null mask).
      std::vector<uint8_t> row;
      jet::RowId at;
      {
        auto read = jet::Database::open(source, true);
        auto cursor = read->table("Source").scan();
        for (int i = 0; i <= c.damaged; ++i) ASSERT_TRUE(cursor->next());
        at = cursor->rowId();
        const auto stored = cursor->storedRow();
        row.assign(stored.begin(), stored.end());
      }
      std::vector<uint8_t> bytes = testing_support::readBytes(source);
      const size_t pageSize = jet::layoutFor(jet::Format::Jet4).pageSize;
      const auto page = bytes.begin() + static_cast<std::ptrdiff_t>(at.page * pageSize);
      const auto found = std::search(page, page + static_cast<std::ptrdiff_t>(pageSize), row.begin(), row.end());
      ASSERT_NE(found, page + static_cast<std::ptrdiff_t>(pageSize));
      jet::writeU16(bytes, static_cast<size_t>(found - bytes.begin()) + row.size() - 1 - 2 - 2, 0x0FFF);
      testing_support::writeBytes(source, bytes);
    }
    auto db = DBEngine::OpenDatabase(source);
    try {
      db->Execute(copyStatement(target));
      ADD_FAILURE() << "the copy succeeded";
    } catch (const jet::Error& e) {
      if (c.keyError) {
        EXPECT_EQ(e.description(), keyError);
      } else {
        EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt) << e.description();
      }
    }
    EXPECT_EQ(db->RecordsAffected(), 0);
    db->Close();
    EXPECT_EQ(jet::checkDatabase(target), std::vector<std::string>{});
    readback::expectTableReads(target, "Target", {{"k", "a", "b", "c", "d"}, {"5", "Line 1", "", "", ""}});
  }
}

}  // namespace
