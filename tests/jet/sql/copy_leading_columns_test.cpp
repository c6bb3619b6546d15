// A copy of a table's first columns into a table that has only those, laid
// out alike, carries each row's stored bytes over cut down to them. The
// rows read as when each one is inserted value by value (check and the
// three readers agree), in both formats, with a unique index, an index of
// another kind or none, and with a WHERE clause on a column left out or on
// one copied. A row that breaks the unique index is dropped, or fails the
// copy, as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/check.h"
#include "jet/core/readback.h"
#include "jet/dao.h"
#include "jet/database.h"
#include "test_support.h"

namespace {

using jet::Value;
using jet::dao::DBEngine;

constexpr const char* kTarget = "(k LONG, t TEXT(50), flag BIT, amount CURRENCY, note TEXT(100), d DATETIME)";
// The target's columns, then two more: one variable, one fixed, so that the
// rows cut down lose fixed bytes as well as variable ones.
constexpr const char* kSource =
    "(k LONG, t TEXT(50), flag BIT, amount CURRENCY, note TEXT(100), d DATETIME, big TEXT(200), n LONG)";
constexpr const char* kSelect = "SELECT k, t, flag, amount, note, d FROM Source";
constexpr int kRows = 3000;

// Row i of the source: Nulls here and there, text beyond Latin-1 in some
// rows, and in Jet3 rows longer than 256 bytes (the jump table), both
// before and after the columns left out are cut away.
jet::Row sourceRow(int i, int key) {
  const auto textOr = [i](int every, std::string text) { return i % every == 0 ? Value::null() : Value::text(text); };
  return {Value::longInt(key),
          textOr(7, (i % 4 == 0 ? "Pi\xc3\xb1" "a " : "Item ") + std::to_string(i)),
          Value::boolean(i % 3 == 0),
          i % 5 == 0 ? Value::null() : Value::currency({int64_t{i} * 12500}),
          textOr(11, std::string(static_cast<size_t>(i % 90), static_cast<char>('a' + i % 26))),
          Value::dateTime({45000.0 + i % 400 + 0.25}),
          textOr(13, std::string(static_cast<size_t>(i % 200), 'z')),
          Value::longInt(i % 4)};
}

TEST(CopyLeadingColumns, RowsReadAsIfInsertedValueByValue) {
  struct Case {
    const char* what;
    const char* index;  // on Target, or none
    const char* where;
    bool (*keeps)(int i);
  };
  const Case cases[] = {
      {"no index, every row", nullptr, "", [](int) { return true; }},
      {"a unique index, a condition on a column left out", "CREATE UNIQUE INDEX ByK ON Target (k)",
       " WHERE n <> 2", [](int i) { return i % 4 != 2; }},
      {"an index of another kind, a condition on a column copied", "CREATE INDEX ByText ON Target (t, d DESC)",
       " WHERE flag", [](int i) { return i % 3 == 0; }},
  };
  for (const jet::Format format : {jet::Format::Jet3, jet::Format::Jet4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format == jet::Format::Jet3 ? "Jet3, " : "Jet4, ") + c.what);
      sqltest::TempFolder folder;
      const std::string source = folder.file("source.mdb"), target = folder.file("target.mdb");
      const std::string expected = folder.file("expected.mdb");
      for (const std::string& file : {target, expected}) {
        auto db = DBEngine::CreateDatabase(file, format);
        db->Execute(std::string("CREATE TABLE Target ") + kTarget);
        if (c.index) db->Execute(c.index);
        db->Close();
      }
      {
        auto db = DBEngine::CreateDatabase(source, format);
        db->Execute(std::string("CREATE TABLE Source ") + kSource);
        jet::Table& rows = db->engine().table("Source");
        auto into = DBEngine::OpenDatabase(expected);
        jet::Table& inserted = into->engine().table("Target");
        for (int i = 0; i < kRows; ++i) {
          jet::Row row = sourceRow(i, i);
          rows.insert(row);
          row.resize(6);
          if (c.keeps(i)) inserted.insert(row);
        }
        into->Close();
        db->Execute("INSERT INTO Target IN " + jet::dao::SqlText(target) + " " + kSelect + c.where);
        db->Close();
      }
      EXPECT_EQ(jet::checkDatabase(target), std::vector<std::string>{});
      readback::expectTableReads(target, "Target", readback::engineExport(expected, "Target"));
    }
  }
}

// Without dbFailOnError the row is dropped and counted, as Jet's append
// queries do; with it the copy fails and takes back the rows before it.
TEST(CopyLeadingColumns, ARowBreakingTheUniqueIndexIsDroppedOrFailsTheCopy) {
  for (const bool failOnError : {false, true}) {
    SCOPED_TRACE(failOnError ? "dbFailOnError" : "no options");
    sqltest::TempFolder folder;
    const std::string source = folder.file("source.mdb"), target = folder.file("target.mdb");
    {
      auto db = DBEngine::CreateDatabase(target, jet::Format::Jet4);
      db->Execute(std::string("CREATE TABLE Target ") + kTarget);
      db->Execute("CREATE UNIQUE INDEX ByK ON Target (k)");
      db->Execute("INSERT INTO Target (k, t) VALUES (-1, 'kept')");
      db->Close();
    }
    auto db = DBEngine::CreateDatabase(source, jet::Format::Jet4);
    db->Execute(std::string("CREATE TABLE Source ") + kSource);
    jet::Table& rows = db->engine().table("Source");
    constexpr int kDuplicate = 60;  // takes row 7's key
    for (int i = 0; i < 100; ++i) rows.insert(sourceRow(i, i == kDuplicate ? 7 : i));
    std::vector<readback::CsvRow> expected = readback::engineExport(target, "Target");
    const std::string copy = "INSERT INTO Target IN " + jet::dao::SqlText(target) + " " + kSelect;
    if (failOnError) {
      try {
        db->Execute(copy, {}, jet::dao::dbFailOnError);
        ADD_FAILURE() << "the copy succeeded";
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kDuplicateKey) << e.description();
      }
    } else {
      db->Execute(copy);
      EXPECT_EQ(db->RecordsAffected(), 99);
      EXPECT_EQ(db->RecordsDropped(), 1);
      const std::string kept = folder.file("kept.mdb");
      {
        auto into = DBEngine::CreateDatabase(kept, jet::Format::Jet4);
        into->Execute(std::string("CREATE TABLE Target ") + kTarget);
        jet::Table& inserted = into->engine().table("Target");
        inserted.insert({Value::longInt(-1), Value::text("kept")});
        for (int i = 0; i < 100; ++i) {
          if (i == kDuplicate) continue;
          jet::Row row = sourceRow(i, i);
          row.resize(6);
          inserted.insert(row);
        }
        into->Close();
      }
      expected = readback::engineExport(kept, "Target");
    }
    db->Close();
    EXPECT_EQ(jet::checkDatabase(target), std::vector<std::string>{});
    readback::expectTableReads(target, "Target", expected);
  }
}

}  // namespace
