// Action statements on databases we write, read back by mdb-export and
// mdb-reader as well as by our engine: CREATE TABLE / INDEX, INSERT with
// bound values, INSERT INTO another file (IN '...') matched by name or by
// position, UPDATE, DELETE, Execute's counted drop of duplicate rows, and
// statements that fail as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "jet/check.h"
#include "jet/core/readback.h"
#include "jet/dao.h"
#include "jet/page_file.h"
#include "jet/bytes.h"
#include "jet/format.h"
#include "../core/file_bytes.h"
#include "test_support.h"

namespace {

using jet::Value;
using jet::dao::DBEngine;
using jet::dao::Params;

class ActionStatements : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    source_ = folder_.file("mervod.mdb");
    // A folder whose name holds quotes and SQL: quoted as a literal, the
    // path neither breaks the statements nor changes what they do.
    const std::string folder = "o'brien' Select * From Customer Where 'x'='x";
    std::filesystem::create_directories(folder_.path() / folder);
    destination_ = (folder_.path() / folder / "update.mdb").string();
    db_ = DBEngine::CreateDatabase(source_, GetParam());
    db_->Execute("CREATE TABLE Customer (c_number LONG, c_name TEXT(30), c_password TEXT(10), "
                 "c_inactive YESNO, c_balance CURRENCY)");
    db_->Execute("CREATE UNIQUE INDEX ByNumber ON Customer (c_number)");
    const struct {
      int number;
      const char* name;
      const char* password;
      bool inactive;
    } rows[] = {{1, "bob's deli", "pw1", false}, {2, "Alice", "", false},
                {3, nullptr, "x", true},          {4, "alice2", nullptr, false}};
    for (const auto& r : rows) {
      db_->Execute("INSERT INTO Customer (c_number, c_name, c_password, c_inactive, c_balance) "
                   "VALUES (?, ?, ?, ?, ? * 1.5)",
                   Params{Value::longInt(r.number), r.name ? Value::text(r.name) : Value::null(),
                          r.password ? Value::text(r.password) : Value::null(),
                          Value::boolean(r.inactive), Value::longInt(r.number)});
      EXPECT_EQ(db_->RecordsAffected(), 1);
    }
    auto other = DBEngine::CreateDatabase(destination_, GetParam());
    other->Execute("CREATE TABLE Customer (C_Number LONG CONSTRAINT pk PRIMARY KEY, "
                   "C_Name TEXT(10), c_password TEXT(10))");
  }

  std::vector<std::vector<Value>> rows(jet::dao::Database& db, const std::string& sql) {
    std::vector<std::vector<Value>> out;
    auto rs = db.OpenRecordset(sql);
    for (; !rs->Eof(); rs->MoveNext()) {
      std::vector<Value> row;
      for (int i = 0; i < rs->FieldCount(); ++i) row.push_back(rs->Fields(i));
      out.push_back(row);
    }
    return out;
  }

  // Rows given as every column's value, in table order.
  void insertRows(const std::string& table, const std::vector<std::vector<Value>>& stored) {
    for (const auto& r : stored) {
      std::string marks;
      for (size_t i = 0; i < r.size(); ++i) marks += i == 0 ? "?" : ", ?";
      Params values;
      values.positional = r;
      db_->Execute("INSERT INTO " + table + " VALUES (" + marks + ")", values);
    }
  }

  std::string inClause() const { return jet::dao::SqlText(destination_); }

  sqltest::TempFolder folder_;
  std::string source_, destination_;
  std::shared_ptr<jet::dao::Database> db_;
};

TEST_P(ActionStatements, OrderByUsesTheSortOrderWithNullsFirst) {
  auto got = rows(*db_, "Select c_name From customer Order By C_NAME, c_number desc");
  std::vector<std::vector<Value>> expected = {
      {Value::null()}, {Value::text("Alice")}, {Value::text("alice2")}, {Value::text("bob's deli")}};
  EXPECT_EQ(got, expected);
  got = rows(*db_, "Select c_number From Customer Where not c_inactive and len(c_password) > 0 "
                   "Order By c_number Desc");
  expected = {{Value::longInt(1)}};
  EXPECT_EQ(got, expected);
  got = rows(*db_, "Select c_number, c_balance * 2 As twice From Customer Where c_name Like "
                   "'ALI*' Order By 1");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1][1], Value::currency({120000}));
}

// Rows that tie on one key are ordered by the next; Null sorts first (last
// when descending) in any column; texts that share a long prefix, differ in
// case only or in an accent sort as the General order has them; -0 ties
// with 0; a computed key after column keys sorts with them.
TEST_P(ActionStatements, OrderByTiesNullsAndDirectionsOverSeveralKeys) {
  db_->Execute("CREATE TABLE Item (k LONG, cat INTEGER, t TEXT(60), amt CURRENCY, d DOUBLE)");
  const Value null = Value::null();
  const auto cat = [](int16_t c) { return Value::integer(c); };
  const auto money = [](int64_t scaled) { return Value::currency({scaled}); };
  const std::vector<std::vector<Value>> stored = {
      {Value::longInt(1), cat(2), Value::text("Item description 10"), money(150000), Value::dbl(0)},
      {Value::longInt(2), cat(1), null, money(-50000), Value::dbl(-1.5)},
      {Value::longInt(3), cat(2), Value::text("Item description 1"), money(10000), Value::dbl(-0.0)},
      {Value::longInt(4), null, Value::text("b"), money(0), Value::dbl(2)},
      {Value::longInt(5), cat(2), Value::text("ITEM DESCRIPTION 10"), money(-990000), Value::dbl(0)},
      {Value::longInt(6), cat(1), Value::text("Item description 100"), null, null},
      {Value::longInt(7), cat(1), null, money(20000), Value::dbl(-1.5)},
      {Value::longInt(8), cat(2), Value::text("Item d\xC3\xA9scription 1"), money(10000), Value::dbl(3)}};
  insertRows("Item", stored);
  const struct {
    std::string orderBy;
    std::vector<int> keys;
  } cases[] = {
      {"cat, t, k", {4, 2, 7, 6, 3, 8, 1, 5}},
      {"cat Desc, t, amt", {3, 8, 5, 1, 2, 7, 6, 4}},
      {"t Desc, d, k Desc", {6, 5, 1, 8, 3, 4, 7, 2}},
      {"d, k Desc", {6, 7, 2, 5, 3, 1, 4, 8}},
      {"cat, t & '', k", {4, 2, 7, 6, 3, 8, 1, 5}},
      {"amt Desc, k", {1, 7, 3, 8, 4, 2, 5, 6}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<Value>> expected;
    for (int k : c.keys) expected.push_back({Value::longInt(k)});
    EXPECT_EQ(rows(*db_, "Select k From Item Order By " + c.orderBy), expected) << c.orderBy;
  }
  db_.reset();
  readback::expectReadersAgree(source_, "Item");
}

TEST_P(ActionStatements, InsertIntoAnotherFileMatchesColumnsByName) {
  // The destination's column names differ in case and order only; c_name
  // is cut to the destination's 10 characters.
  db_->Execute("Insert Into customer In " + inClause() +
               " Select c_password, c_name, c_number From Customer Where c_number =?",
               Params{Value::text("1")});
  EXPECT_EQ(db_->RecordsAffected(), 1);
  // Whole table: c_number 1 is already there; with dbFailOnError the
  // statement fails and writes nothing, without it the row is dropped and
  // counted with its reason.
  const std::string wholeTable =
      "Insert Into Customer In " + inClause() + " Select c_number, c_name, c_password From Customer";
  try {
    db_->Execute(wholeTable, {}, jet::dao::dbFailOnError);
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kDuplicateKey);
  }
  EXPECT_EQ(db_->RecordsAffected(), 0);
  db_->Execute(wholeTable);
  EXPECT_EQ(db_->RecordsAffected(), 3);
  EXPECT_EQ(db_->RecordsDropped(), 1);
  EXPECT_NE(db_->DropReason().find("duplicate"), std::string::npos) << db_->DropReason();
  // With a column list, by position.
  db_->Execute("Insert Into Customer In " + inClause() +
               " (C_Number, c_name) Select c_number + 100, c_password From Customer Where "
               "c_inactive = true");
  EXPECT_EQ(db_->RecordsAffected(), 1);
  try {
    db_->Execute("Insert Into Customer In " + inClause() +
                 " Select c_number, c_balance From Customer");
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3127);
    EXPECT_NE(std::string(e.what()).find("'c_balance'"), std::string::npos);
  }
  db_.reset();
  readback::expectTableReads(destination_, "Customer",
                             {{"C_Number", "C_Name", "c_password"},
                              {"1", "bob's deli", "pw1"},
                              {"2", "Alice", ""},
                              {"3", "", "x"},
                              {"4", "alice2", ""},
                              {"103", "x", ""}},
                             true);
}

TEST_P(ActionStatements, CopiesIntoAnotherFileKeepItCompleteAndSeeOtherWriters) {
  const std::string copy = "Insert Into Customer In " + inClause() +
                           " (C_Number, c_name) Select c_number, c_name From Customer Where "
                           "c_number = ?";
  db_->Execute(copy, Params{Value::longInt(1)});
  {
    // Another handle on the file writes between two statements.
    auto other = DBEngine::OpenDatabase(destination_);
    other->Execute("INSERT INTO Customer (C_Number, C_Name) VALUES (50, 'elsewhere')");
  }
  db_->Execute(copy, Params{Value::longInt(2)});
  EXPECT_EQ(db_->RecordsAffected(), 1);
  db_->Execute(copy, Params{Value::longInt(50)});
  EXPECT_EQ(db_->RecordsAffected(), 0);
  db_->Execute(copy, Params{Value::longInt(1)});  // already there: dropped
  EXPECT_EQ(db_->RecordsAffected(), 0);
  // A statement that fails part-way (at c_number 4) takes back the row it
  // stored before (3).
  EXPECT_THROW(db_->Execute("Insert Into Customer In " + inClause() +
                            " (C_Number, C_Name) Select c_number, 1 / (c_number - 4) From Customer"),
               jet::Error);
  db_->Execute(copy, Params{Value::longInt(4)});
  EXPECT_EQ(db_->RecordsAffected(), 1);
  // Complete on disk while the source database is still open.
  readback::expectTableReads(destination_, "Customer",
                             {{"C_Number", "C_Name", "c_password"},
                              {"1", "bob's deli", ""},
                              {"50", "elsewhere", ""},
                              {"2", "Alice", ""},
                              {"4", "alice2", ""}},
                             true);
}

// One text run again with other values binds afresh each run: a named
// parameter (a name no column has) and `?` markers, in UPDATE, INSERT ...
// VALUES and DELETE.
TEST_P(ActionStatements, ARepeatedTextTakesTheValuesOfEachRun) {
  const std::string rename = "Update Customer Set c_name = newName Where c_number = ?";
  db_->Execute(rename, Params{Value::longInt(1)}.bind("newName", Value::text("one")));
  db_->Execute(rename, Params{Value::longInt(2)}.bind("newName", Value::text("two")));
  const std::string add = "Insert Into Customer (c_number, c_name) Values (?, who)";
  db_->Execute(add, Params{Value::longInt(7)}.bind("who", Value::text("seven")));
  db_->Execute(add, Params{Value::longInt(8)}.bind("who", Value::text("eight")));
  const std::string drop = "Delete From Customer Where c_number = ?";
  db_->Execute(drop, Params{Value::longInt(3)});
  db_->Execute(drop, Params{Value::longInt(4)});
  EXPECT_EQ(db_->RecordsAffected(), 1);
  db_.reset();
  readback::expectTableReads(source_, "Customer",
                             {{"c_number", "c_name", "c_password", "c_inactive", "c_balance"},
                              {"1", "one", "pw1", "0", "1.5"},
                              {"2", "two", "", "0", "3"},
                              {"7", "seven", "", "0", ""},
                              {"8", "eight", "", "0", ""}},
                             true);
}

// A kept file that another program replaces between two statements (a new
// file renamed over it) is opened afresh: the next copy goes into the file
// now under that name, though the statement names it as the last did.
TEST_P(ActionStatements, CopiesGoIntoTheFileNowUnderTheName) {
  const std::string copy = "Insert Into Customer In " + inClause() +
                           " (C_Number, c_name) Select c_number, c_name From Customer Where c_number = ?";
  db_->Execute(copy, Params{Value::longInt(1)});
  const std::string replacement = folder_.file("replacement.mdb");
  {
    auto other = DBEngine::CreateDatabase(replacement, GetParam());
    other->Execute("CREATE TABLE Customer (C_Number LONG, C_Name TEXT(10), c_password TEXT(10))");
    other->Execute("INSERT INTO Customer (C_Number, C_Name) VALUES (60, 'new file')");
  }
  std::filesystem::rename(replacement, destination_);
  db_->Execute(copy, Params{Value::longInt(2)});
  EXPECT_EQ(db_->RecordsAffected(), 1);
  db_->Close();
  readback::expectTableReads(destination_, "Customer",
                             {{"C_Number", "C_Name", "c_password"}, {"60", "new file", ""}, {"2", "Alice", ""}});
}

TEST_P(ActionStatements, CopiesIntoAnotherFileAreSyncedWhenTheSourceCloses) {
  // Statements write the kept file without waiting for the disk; closing
  // the source database syncs it, and a failure then is raised, not lost.
  db_->Execute("Insert Into Customer In " + inClause() +
               " (C_Number, c_name) Select c_number, c_name From Customer Where c_number = ?",
               Params{Value::longInt(2)});
  db_->engine().flush();
  struct DiskFailsFromNow {
    DiskFailsFromNow() { jet::PageFile::failDiskWritesFrom(0); }
    ~DiskFailsFromNow() { jet::PageFile::failDiskWritesFrom(std::nullopt); }
  };
  {
    const DiskFailsFromNow failing;
    try {
      db_->Close();
      ADD_FAILURE() << "the destination's sync failed silently";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), jet::err::kDiskIo) << e.what();
    }
  }
  EXPECT_THROW(db_->Execute("Delete From Customer"), jet::Error);  // closed all the same
  readback::expectTableReads(destination_, "Customer",
                             {{"C_Number", "C_Name", "c_password"}, {"2", "Alice", ""}}, true);
}

TEST_P(ActionStatements, CopiesReadIndexedRowsInStoredOrderAndSelectsInKeyOrder) {
  // Stored as 9, 7, 8: the index on c_number orders them 7, 8, 9.
  for (int number : {9, 7, 8}) {
    db_->Execute("INSERT INTO Customer (c_number, c_name) VALUES (?, ?)",
                 Params{Value::longInt(number), Value::text("n" + std::to_string(number))});
  }
  const std::vector<std::vector<Value>> keyOrder = {
      {Value::longInt(7)}, {Value::longInt(8)}, {Value::longInt(9)}};
  EXPECT_EQ(rows(*db_, "Select c_number From Customer Where c_number >= 7"), keyOrder);
  EXPECT_EQ(rows(*db_, "Select Count(c_name) As n From Customer Where c_number >= 7"),
            (std::vector<std::vector<Value>>{{Value::longInt(3)}}));
  db_->Execute("Insert Into Customer In " + inClause() +
               " (C_Number, c_name) Select c_number, c_name From Customer Where c_number >= ?",
               Params{Value::longInt(7)});
  EXPECT_EQ(db_->RecordsAffected(), 3);
  db_->Execute("Delete From Customer Where c_number > 7");
  EXPECT_EQ(db_->RecordsAffected(), 2);
  db_.reset();
  readback::expectTableReads(destination_, "Customer",
                             {{"C_Number", "C_Name", "c_password"},
                              {"9", "n9", ""},
                              {"7", "n7", ""},
                              {"8", "n8", ""}});
}

// Statements decode only the columns they read. Each case reads some
// columns only in WHERE or ORDER BY, or all of them (*), through a scan, an
// index or the look-up cache, over Nulls and a memo long enough for pages of
// its own; a copy lists its columns in another order than either table, and
// an UPDATE or DELETE that tests one column keeps the others of the row.
TEST_P(ActionStatements, StatementsSeeEveryColumnTheyRead) {
  const std::string longNote = std::string(5000, 'n') + "!";
  db_->Execute("CREATE TABLE Note (n_id LONG, n_kind TEXT(10), n_body MEMO, n_done YESNO, n_amount CURRENCY)");
  db_->Execute("CREATE INDEX ById ON Note (n_id)");
  const Value null = Value::null();
  const auto money = [](int64_t scaled) { return Value::currency({scaled}); };
  const std::vector<std::vector<Value>> stored = {
      {Value::longInt(1), Value::text("a"), Value::text("short"), Value::boolean(false), money(15000)},
      {Value::longInt(2), Value::text("b"), Value::text(longNote), Value::boolean(true), null},
      {Value::longInt(3), null, null, Value::boolean(true), money(22500)},
      {Value::longInt(4), Value::text("b"), Value::text("tail"), Value::boolean(false), money(5000)}};
  insertRows("Note", stored);

  const struct {
    std::string sql;
    std::vector<std::vector<Value>> expected;
  } cases[] = {
      {"Select n_body From Note Where n_kind = 'b' Order By n_amount Desc",
       {{Value::text("tail")}, {Value::text(longNote)}}},
      {"Select * From Note Where n_done Order By n_id Desc", {stored[2], stored[1]}},
      {"Select n_amount, n_id From Note Where n_body Like '*!'", {{null, Value::longInt(2)}}},
      {"Select n_kind, n_id * 10 As tens, n_kind & '!' As marked From Note Where n_id >= 3",
       {{null, Value::longInt(30), Value::text("!")}, {Value::text("b"), Value::longInt(40), Value::text("b!")}}},
      {"Select Count(n_body) From Note Where n_amount > 1", {{Value::longInt(1)}}},
      {"Select n_kind From Note Where n_done = False And Len(n_body) > 4", {{Value::text("a")}}},
      // The second time, the look-up cache answers the equality.
      {"Select n_done, n_id From Note Where n_kind = 'b'",
       {{Value::boolean(true), Value::longInt(2)}, {Value::boolean(false), Value::longInt(4)}}},
      {"Select n_done, n_id From Note Where n_kind = 'b'",
       {{Value::boolean(true), Value::longInt(2)}, {Value::boolean(false), Value::longInt(4)}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(*db_, c.sql), c.expected) << c.sql;

  {
    auto other = DBEngine::OpenDatabase(destination_);
    other->Execute("CREATE TABLE Note (n_amount CURRENCY, n_body MEMO, n_id LONG)");
  }
  db_->Execute("Insert Into Note In " + inClause() +
               " (n_id, n_body, n_amount) Select n_id, n_body, n_amount From Note "
               "Where n_kind Is Null Or n_kind = 'b'");
  EXPECT_EQ(db_->RecordsAffected(), 3);
  db_->Execute("UPDATE Note SET n_amount = 9 WHERE n_kind Like 'a'");
  db_->Execute("DELETE FROM Note WHERE n_body Is Null");
  db_.reset();
  readback::expectTableReads(destination_, "Note",
                             {{"n_amount", "n_body", "n_id"},
                              {"", longNote, "2"},
                              {"2.2500", "", "3"},
                              {"0.5000", "tail", "4"}},
                             true);
  readback::expectTableReads(source_, "Note",
                             {{"n_id", "n_kind", "n_body", "n_done", "n_amount"},
                              {"1", "a", "short", "0", "9.0000"},
                              {"2", "b", longNote, "1", ""},
                              {"4", "b", "tail", "0", "0.5000"}},
                             true);
}

// Opening the query raises 3049.
void expectDamageFails(jet::dao::Database& db, const char* sql) {
  try {
    db.OpenRecordset(sql);
    ADD_FAILURE() << sql << " raised no error";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kDatabaseCorrupt) << sql << ": " << e.description();
  }
}

// A row whose column has impossible bounds fails a statement whichever of
// its columns the statement reads.
TEST(DamagedRow, FailsAStatementThatDoesNotReadTheDamagedColumn) {
  sqltest::TempFolder folder;
  const std::string file = folder.file("damaged.mdb");
  DBEngine::CreateDatabase(file, jet::Format::Jet4)->Execute("CREATE TABLE T (a LONG, b TEXT(20))");
  DBEngine::OpenDatabase(file)->Execute("INSERT INTO T VALUES (1, 'kept')");
  readback::expectTableReads(file, "T", {{"a", "b"}, {"1", "kept"}});
  jet::RowId at;
  {
    auto written = jet::Database::open(file, true);
    auto cursor = written->table("T").scan();
    ASSERT_TRUE(cursor->next());
    at = cursor->rowId();
  }
  // The page's only row ends where the page does. A Jet4 row's last bytes:
  // ... eod, start of b, variable count, null mask (one byte for two
  // columns). b is made to start past its end.
  ASSERT_EQ(at.row, 0);
  const size_t rowEnd = size_t{at.page + 1} * jet::layoutFor(jet::Format::Jet4).pageSize;
  std::vector<uint8_t> bytes = testing_support::readBytes(file);
  jet::writeU16(bytes, rowEnd - 1 - 2 - 2, 0x0FFF);
  testing_support::writeBytes(file, bytes);

  auto db = DBEngine::OpenDatabase(file);
  for (const char* sql :
       {"Select a From T", "Select a From T Where a = 1", "Select b From T", "Select Count(*) From T Where a > 0",
        // A sorted query decodes its other columns as the rows are read;
        // the damage fails the query all the same.
        "Select a From T Order By a", "Select a, b From T Where a = 1 Order By a"}) {
    expectDamageFails(*db, sql);
  }
}

// A copy that carries the stored rows over decodes none of their columns,
// but checks their bounds as a query reading every column does: a damaged
// row fails it with the error that query raises, and the rows copied
// before it are taken back. Whatever keys the destination makes: none, from
// the stored bytes in other threads, or from decoded values for a unique
// index.
TEST(DamagedRow, FailsACopyOfStoredRowsAsItFailsAQuery) {
  struct Damage {
    const char* what;
    Value b;         // the rows' variable column
    size_t fromEnd;  // where the changed field starts, counted from the row's end
    uint16_t value;
  };
  // The last bytes of a Jet4 row with one variable column: eod (2), the
  // column's start (2), the variable count (2), the null mask (1). With b
  // Null only the fixed columns can run past the data.
  const Damage damages[] = {
      {"a variable column starting past its end", Value::text("row"), 5, 0x0FFF},
      {"a variable count shrinking the data below a fixed column", Value::null(), 3, 3},
      {"a variable count whose offsets cannot fit", Value::text("row"), 3, 0x7FFF},
  };
  const char* destinationIndexes[] = {"", "CREATE INDEX ByA ON T (a)", "CREATE UNIQUE INDEX ByA ON T (a)"};
  for (const Damage& damage : damages) {
    for (const char* index : destinationIndexes) {
      SCOPED_TRACE(std::string(damage.what) + ", destination index: " + index);
      sqltest::TempFolder folder;
      const std::string file = folder.file("damaged.mdb");
      const std::string destination = folder.file("copy.mdb");
      for (const std::string& name : {file, destination}) {
        auto db = DBEngine::CreateDatabase(name, jet::Format::Jet4);
        db->Execute("CREATE TABLE T (a LONG, c LONG, b TEXT(20))");
        if (name == destination && *index) db->Execute(index);
      }
      {
        auto db = DBEngine::OpenDatabase(file);
        for (int i = 1; i <= 3; ++i) db->Execute("INSERT INTO T VALUES (?, 7, ?)", {Value::longInt(i), damage.b});
      }
      DBEngine::OpenDatabase(destination)->Execute("INSERT INTO T VALUES (99, 0, 'kept')");
      uint32_t page = 0;
      {
        auto written = jet::Database::open(file, true);
        auto cursor = written->table("T").scan();
        ASSERT_TRUE(cursor->next());
        page = cursor->rowId().page;
      }
      // The second row ends where the first, at the end of the page, begins.
      const jet::Layout& layout = jet::layoutFor(jet::Format::Jet4);
      std::vector<uint8_t> bytes = testing_support::readBytes(file);
      const size_t pageStart = size_t{page} * layout.pageSize;
      const size_t secondEnd = pageStart + (jet::readU16(bytes, pageStart + layout.dataRowTable) & 0x1FFF);
      jet::writeU16(bytes, secondEnd - damage.fromEnd, damage.value);
      testing_support::writeBytes(file, bytes);

      std::optional<jet::Error> queried, copied;
      try {
        DBEngine::OpenDatabase(file)->OpenRecordset("SELECT * FROM T");
      } catch (const jet::Error& e) {
        queried = e;
      }
      try {
        DBEngine::OpenDatabase(file)->Execute("INSERT INTO T IN " + jet::dao::SqlText(destination) +
                                              " SELECT * FROM T");
      } catch (const jet::Error& e) {
        copied = e;
      }
      ASSERT_TRUE(queried && copied) << "the query or the copy read the damaged row";
      EXPECT_EQ(queried->number(), jet::err::kDatabaseCorrupt);
      EXPECT_EQ(copied->number(), queried->number());
      EXPECT_EQ(copied->description(), queried->description());
      readback::expectTableReads(destination, "T", {{"a", "c", "b"}, {"99", "0", "kept"}});
      EXPECT_EQ(jet::checkDatabase(destination), std::vector<std::string>{});
    }
  }
}

// A sorted query reads the long values it selects before its sort: a
// damaged one fails the query, not a later read of the row.
TEST(DamagedRow, ALongValueASortedQuerySelectsFailsTheQuery) {
  sqltest::TempFolder folder;
  const std::string file = folder.file("damaged_memo.mdb");
  DBEngine::CreateDatabase(file, jet::Format::Jet4)->Execute("CREATE TABLE T (a LONG, m MEMO)");
  DBEngine::OpenDatabase(file)->Execute("INSERT INTO T VALUES (1, ?)", {Value::text(std::string(3000, 'm'))});
  readback::expectTableReads(file, "T", {{"a", "m"}, {"1", std::string(3000, 'm')}});
  std::vector<uint8_t> row;
  {
    auto written = jet::Database::open(file, true);
    const jet::Table& t = written->table("T");
    auto cursor = t.scan();
    ASSERT_TRUE(cursor->next());
    const auto stored = cursor->storedRow();
    row.assign(stored.begin(), stored.end());
  }
  // The row: column count (2 bytes), a (4), then m's 12-byte long value
  // field: length and kind (4), the row pointer of its page (4), 4 unused.
  // The pointer is made to lead past the end of the file.
  ASSERT_GE(row.size(), 2u + 4 + 12);
  std::vector<uint8_t> bytes = testing_support::readBytes(file);
  const auto found = std::search(bytes.begin(), bytes.end(), row.begin(), row.end());
  ASSERT_NE(found, bytes.end());
  jet::writeU32(bytes, static_cast<size_t>(found - bytes.begin()) + 2 + 4 + 4, 0x7FFFFF00);
  testing_support::writeBytes(file, bytes);

  auto db = DBEngine::OpenDatabase(file);
  EXPECT_EQ(db->OpenRecordset("Select a From T Order By a")->Fields(0), Value::longInt(1));
  for (const char* sql : {"Select m From T", "Select a, m From T Order By a"}) expectDamageFails(*db, sql);
}

// A row the destination cannot store for another reason than a key
// violation (here a character outside the Jet3 code page) fails the whole
// copy, and the rows written before it are taken back.
TEST(CopyStatement, ARowTheDestinationCannotStoreFailsTheCopyAndWritesNothing) {
  sqltest::TempFolder folder;
  const std::string source = folder.file("source.mdb");
  const std::string destination = folder.file("jet3.mdb");
  {
    auto other = DBEngine::CreateDatabase(destination, jet::Format::Jet3);
    other->Execute("CREATE TABLE Customer (c_number LONG, c_name TEXT(30))");
    other->Execute("CREATE UNIQUE INDEX ByNumber ON Customer (c_number)");
    other->Execute("INSERT INTO Customer VALUES (99, 'kept')");
    other->Close();
  }
  auto db = DBEngine::CreateDatabase(source, jet::Format::Jet4);
  db->Execute("CREATE TABLE Customer (c_number LONG, c_name TEXT(30))");
  for (const auto& [number, name] : {std::pair{1, "Adams"}, {2, "Dvo\xC5\x99\xC3\xA1k"}, {3, "Chen"}}) {
    db->Execute("INSERT INTO Customer VALUES (?, ?)", Params{Value::longInt(number), Value::text(name)});
  }
  try {
    db->Execute("INSERT INTO Customer IN " + jet::dao::SqlText(destination) + " SELECT * FROM Customer");
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kCannotEncode) << e.what();
  }
  EXPECT_EQ(db->RecordsAffected(), 0);
  db->Close();
  readback::expectTableReads(destination, "Customer", {{"c_number", "c_name"}, {"99", "kept"}});
}

// The copied rows repeat a unique key among themselves: the first in the
// order they are read is kept, the later ones are dropped and counted.
// Every index holds exactly the kept rows (the readers and check agree).
TEST(CopyStatement, RowsRepeatingAKeyAmongThemselvesKeepTheFirst) {
  sqltest::TempFolder folder;
  const std::string file = folder.file("copy.mdb");
  auto db = DBEngine::CreateDatabase(file, jet::Format::Jet4);
  db->Execute("CREATE TABLE Source (k LONG, v TEXT(10))");
  db->Execute("CREATE TABLE Target (k LONG, v TEXT(10))");
  db->Execute("CREATE UNIQUE INDEX ByK ON Target (k)");
  db->Execute("CREATE INDEX ByV ON Target (v)");
  db->Execute("INSERT INTO Target VALUES (9, 'old')");
  for (const auto& [k, v] : {std::pair{1, "a"}, {2, "b"}, {1, "c"}, {9, "d"}, {3, "e"}, {2, "f"}}) {
    db->Execute("INSERT INTO Source VALUES (?, ?)", Params{Value::longInt(k), Value::text(v)});
  }
  db->Execute("INSERT INTO Target SELECT * FROM Source");
  EXPECT_EQ(db->RecordsAffected(), 3);
  EXPECT_EQ(db->RecordsDropped(), 3);
  db->Close();
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
  readback::expectTableReads(file, "Target", {{"k", "v"}, {"9", "old"}, {"1", "a"}, {"2", "b"}, {"3", "e"}}, true);
}

TEST_P(ActionStatements, UpdateAndDeleteReportRowsAffected) {
  db_->Execute("UPDATE Customer SET c_name = c_name & ' (old)', c_inactive = true "
               "WHERE c_number >= 2 AND c_name Is Not Null");
  EXPECT_EQ(db_->RecordsAffected(), 2);
  // A change that would duplicate a unique key is dropped without error.
  db_->Execute("UPDATE Customer SET c_number = 1 WHERE c_number = 4");
  EXPECT_EQ(db_->RecordsAffected(), 0);
  EXPECT_EQ(db_->RecordsDropped(), 1);
  // With dbFailOnError the first collision fails the update, and the row
  // changed before it (1 became 11) is changed back.
  try {
    db_->Execute("UPDATE Customer SET c_number = 11", {}, jet::dao::dbFailOnError);
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kDuplicateKey);
  }
  db_->Execute("Delete From Customer Where c_inactive");
  EXPECT_EQ(db_->RecordsAffected(), 3);
  db_.reset();
  readback::expectTableReads(source_, "Customer",
                             {{"c_number", "c_name", "c_password", "c_inactive", "c_balance"},
                              {"1", "bob's deli", "pw1", "0", "1.5000"}});
  auto db = DBEngine::OpenDatabase(source_);
  db->Execute("Delete From customer");
  EXPECT_EQ(db->RecordsAffected(), 1);
  EXPECT_EQ(db->OpenRecordset("Customer")->RecordCount(), 0);
}

TEST_P(ActionStatements, StatementErrorsAreRaised) {
  struct Case {
    std::string sql;
    int number;
  };
  const Case cases[] = {
      {"Delete From Nowhere", 3078},
      {"Insert Into Customer In '" + folder_.file("missing.mdb") + "' Select * From Customer",
       3024},
      {"Insert Into Customer In '" + folder_.file("no/such/folder/x.mdb") +
           "' Select * From Customer",
       3044},
      {"Insert Into Customer (c_number, c_name) Values (1)", 3346},
      {"Insert Into Customer (c_number, nope) Values (9, 1)", 3127},
      {"CREATE TABLE customer (a LONG)", 3010},
      {"Select * From Customer", 3065},
      {"Update Customer Set c_name = 'x' Where c_number = ?", 3061},
  };
  for (const Case& c : cases) {
    try {
      db_->Execute(c.sql);
      ADD_FAILURE() << "no error: " << c.sql;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), c.number) << c.sql << ": " << e.what();
    }
  }
}

TEST_P(ActionStatements, RepeatedLookupsOnAnUnindexedColumnSeeLaterWrites) {
  // c_password has no index: the look-up cache serves the repeats and must
  // notice every change.
  auto lookup = [&](const char* password) {
    size_t n = 0;
    for (auto rs = db_->OpenRecordset("Select c_number From Customer Where c_password = ?",
                                      Params{Value::text(password)});
         !rs->Eof(); rs->MoveNext()) {
      ++n;
    }
    return n;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lookup("pw1"), 1u);
  db_->Execute("INSERT INTO Customer (c_number, c_password) VALUES (10, 'PW1')");
  EXPECT_EQ(lookup("pw1"), 2u);
  auto rs = db_->OpenRecordset("Customer");
  rs->AddNew();
  rs->SetField("c_number", Value::longInt(11));
  rs->SetField("c_password", Value::text("pw1"));
  rs->Update();
  EXPECT_EQ(lookup("pw1"), 3u);
  db_->Execute("UPDATE Customer SET c_password = 'other' WHERE c_number = 1");
  EXPECT_EQ(lookup("pw1"), 2u);
  db_->Execute("DELETE FROM Customer WHERE c_number = 10");
  EXPECT_EQ(lookup("pw1"), 1u);
}

// DELETE without WHERE (or with *) empties a table Access wrote in one
// go, its memo and OLE values and its indexes with it: the file passes
// check, the independent readers find the tables empty, and the emptied
// table takes rows again, its autonumber going on where it was.
TEST(DeleteEveryRow, EmptiesTablesOfAnAccessFile) {
  sqltest::TempFolder folder;
  const std::string file = folder.fixtureCopy("mdbtestdata-nwind.mdb");
  if (file.empty()) GTEST_SKIP() << "shared fixtures absent";
  {
    auto db = DBEngine::OpenDatabase(file);
    db->Execute("DELETE FROM Employees");
    EXPECT_EQ(db->RecordsAffected(), 9);
    db->Execute("DELETE * FROM [Order Details]");
    EXPECT_EQ(db->RecordsAffected(), 2155);
    db->Execute("INSERT INTO Employees (LastName, FirstName, Notes) VALUES ('Rowe', 'Ann', ?)",
                Params{Value::text(std::string(3000, 'n'))});
    db->Close();
  }
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
  readback::expectReadersAgree(file, "Order Details");
  EXPECT_EQ(readback::engineExport(file, "Order Details").size(), 1u);
  readback::expectReadersAgree(file, "Employees");
  const std::vector<readback::CsvRow> employees = readback::engineExport(file, "Employees");
  ASSERT_EQ(employees.size(), 2u);
  EXPECT_EQ(employees[1][0], "10");
}

INSTANTIATE_TEST_SUITE_P(Formats, ActionStatements,
                         ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) {
                           return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4";
                         });

}  // namespace

// A copy into indexed tables orders each index's new entries itself, keys
// of up to 16 bytes apart from longer ones; Source and Target lay their rows
// out alike, so the rows are carried over as stored and keyed from their
// decoded key columns alone. Keys around that length (text
// sharing its first 14 to 20 characters, a key that begins another), Nulls,
// repeated keys and descending columns must come out as check() and both
// readers expect: into empty indexes (written bottom-up) and into indexes
// holding an entry (merged). A repeated unique key keeps its first row.
class CopyIntoIndexes : public ::testing::TestWithParam<std::tuple<jet::Format, bool>> {};

TEST_P(CopyIntoIndexes, NewKeysOfEveryLengthLandInIndexOrder) {
  const auto [format, holdsRow] = GetParam();
  sqltest::TempFolder folder;
  const std::string file = folder.file("copy.mdb");
  auto db = DBEngine::CreateDatabase(file, format);
  db->Execute("CREATE TABLE Source (k LONG, t TEXT(40), d LONG)");
  db->Execute("CREATE TABLE Target (k LONG, t TEXT(40), d LONG)");
  db->Execute("CREATE UNIQUE INDEX ByK ON Target (k)");
  db->Execute("CREATE INDEX ByT ON Target (t)");
  db->Execute("CREATE INDEX ByTDesc ON Target (t DESC, k)");
  db->Execute("CREATE INDEX ByDK ON Target (d, k DESC)");
  if (holdsRow) db->Execute("INSERT INTO Target VALUES (500, 'Description of item', 3)");
  const char* texts[] = {"Description of item 1", "Description of item 12", "Description of item",
                         "Description of ite", "Description of i", "Descriptio", "D", "Description of item 2",
                         "description of item 1", nullptr};
  std::vector<readback::CsvRow> expected = {{"k", "t", "d"}};
  if (holdsRow) expected.push_back({"500", "Description of item", "3"});
  for (int i = 0; i < 60; ++i) {
    const char* text = texts[(i * 7) % std::size(texts)];
    // Every tenth row repeats the k of the row before it and is dropped.
    const int k = i % 10 == 9 ? i - 1 : i;
    const Value date = i % 6 == 0 ? Value::null() : Value::longInt(i % 4);
    db->Execute("INSERT INTO Source VALUES (?, ?, ?)",
                Params{Value::longInt(k), text ? Value::text(text) : Value::null(), date});
    if (i % 10 == 9) continue;
    const std::string day = date.isNull() ? "" : std::to_string(i % 4);
    expected.push_back({std::to_string(k), text ? text : "", day});
  }
  db->Execute("INSERT INTO Target SELECT * FROM Source");
  EXPECT_EQ(db->RecordsAffected(), 54);
  EXPECT_EQ(db->RecordsDropped(), 6);
  db->Close();
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
  readback::expectTableReads(file, "Target", expected, true);
}

INSTANTIATE_TEST_SUITE_P(Formats, CopyIntoIndexes,
                         ::testing::Combine(::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                                            ::testing::Bool()));
