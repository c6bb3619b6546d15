// The DAO facade as the application uses it: opening by path (bare names
// in the working folder), recordsets over tables and SQL with AddNew / Edit
// / Update, table definitions, compact, and the data control.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "jet/check.h"
#include "jet/core/column_def.h"
#include "jet/core/file_bytes.h"
#include "jet/core/readback.h"
#include "jet/dao.h"
#include "jet/disk_io.h"
#include "jet/write_transaction.h"
#include "test_support.h"

namespace {

using jet::Value;
using jet::dao::DBEngine;
using jet::dao::Params;

int errorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const jet::Error& e) {
    return e.number();
  }
  return 0;
}

class Dao : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = folder_.file("mvctl_web.mdb");
    auto db = DBEngine::CreateDatabase(file_, jet::Format::Jet4);
    // Built the way schema upkeep builds its tables.
    jet::dao::TableDef def = db->CreateTableDef("Options_Other");
    jet::dao::Field id = def.CreateField("ID_Number", jet::dao::dbLong);
    id.DefaultValue = "0";
    def.Fields.push_back(id);
    jet::dao::Field description = def.CreateField("Description", jet::dao::dbText, 30);
    description.AllowZeroLength = true;
    def.Fields.push_back(description);
    def.Fields.push_back(def.CreateField("Value", jet::dao::dbDouble));
    db->AppendTableDef(def);
    jet::dao::Index index = def.CreateIndex("ID_Number");
    index.Unique = true;
    index.Fields.push_back("ID_Number");
    db->AppendIndex("options_other", index);
    db->Execute("INSERT INTO Options_Other (ID_Number, Description) VALUES (1100, 'host')");
    db->Execute("INSERT INTO Options_Other (Description, Value) VALUES ('no number', 2.5)");
  }

  // The file passes the check, and Options_Other reads as the two rows
  // above and then `added`.
  void expectOptions(const std::vector<readback::CsvRow>& added) const {
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
    std::vector<readback::CsvRow> rows = {
        {"ID_Number", "Description", "Value"}, {"1100", "host", ""}, {"0", "no number", "2.5"}};
    rows.insert(rows.end(), added.begin(), added.end());
    readback::expectTableReads(file_, "Options_Other", rows, true);
  }

  sqltest::TempFolder folder_;
  std::string file_;
};

TEST_F(Dao, TableDefsDescribeWhatWasAppended) {
  auto db = DBEngine::OpenDatabase(file_);
  const auto defs = db->TableDefs();
  ASSERT_EQ(defs.size(), 1u);
  const jet::dao::TableDef def = db->TableDefs("OPTIONS_OTHER");
  EXPECT_EQ(def.Name, "Options_Other");
  EXPECT_EQ(def.RecordCount, 2);
  ASSERT_EQ(def.Fields.size(), 3u);
  EXPECT_EQ(def.Fields[0].Type, jet::dao::dbLong);
  EXPECT_EQ(def.Fields[0].DefaultValue, "0");
  EXPECT_EQ(def.Fields[1].Size, 30);
  EXPECT_TRUE(def.Fields[1].AllowZeroLength);
  EXPECT_EQ(def.Fields[2].Type, jet::dao::dbDouble);
  ASSERT_EQ(def.Indexes.size(), 1u);
  EXPECT_TRUE(def.Indexes[0].Unique);
  EXPECT_EQ(errorNumber([&] { db->TableDefs("Nope"); }), 3265);
  EXPECT_EQ(errorNumber([&] { db->AppendTableDef(def); }), 3010);
  // The default value fills a column the INSERT left out.
  auto rs = db->OpenRecordset("Select ID_Number From Options_Other Where Description = 'no number'");
  EXPECT_EQ(rs->Fields("id_number"), Value::longInt(0));
  // The unique index refuses a second 1100 without an error from Execute.
  db->Execute("INSERT INTO Options_Other (ID_Number) VALUES (1100)");
  EXPECT_EQ(db->RecordsAffected(), 0);
}

// mdbtools' view of a table's columns and indexes, as PostgreSQL DDL.
std::string mdbSchema(const std::string& file) {
  std::string out;
  FILE* pipe = ::popen(("mdb-schema --indexes --default-values '" + file + "' postgres 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST_F(Dao, TableDefsAppendTablesWithTheirIndexes) {
  for (const jet::Format format : {jet::Format::Jet3, jet::Format::Jet4}) {
    SCOPED_TRACE(format == jet::Format::Jet3 ? "Jet3" : "Jet4");
    const std::string file = folder_.file(format == jet::Format::Jet3 ? "prices3.mdb" : "prices4.mdb");
    auto db = DBEngine::CreateDatabase(file, format);
    jet::dao::TableDef def = db->CreateTableDef("Item_Prices");
    def.Fields.push_back(def.CreateField("Store", jet::dao::dbLong));
    def.Fields.push_back(def.CreateField("Item_Number", jet::dao::dbText, 12));
    jet::dao::Field price = def.CreateField("Price", jet::dao::dbDouble);
    price.DefaultValue = "0";
    def.Fields.push_back(price);
    jet::dao::Field note = def.CreateField("Note", jet::dao::dbText, 40);
    note.AllowZeroLength = true;
    note.DefaultValue = "\"none\"";
    def.Fields.push_back(note);
    jet::dao::Index key = def.CreateIndex("PrimaryKey");
    key.Primary = true;
    key.Fields = {"Store", "Item_Number"};
    jet::dao::Index byPrice = def.CreateIndex("ByPrice");
    byPrice.Fields = {"-Price", "Item_Number"};
    jet::dao::Index byNote = def.CreateIndex("ByNote");
    byNote.Unique = true;
    byNote.Fields = {"Note"};
    def.Indexes = {key, byPrice, byNote};
    db->AppendTableDef(def);

    const std::string insert = "INSERT INTO Item_Prices (Store, Item_Number, Price, Note) VALUES (?, ?, ?, ?)";
    db->Execute("INSERT INTO Item_Prices (Store, Item_Number) VALUES (1, 'A-1')");
    db->Execute(insert, Params{Value::longInt(1), Value::text("B-2"), Value::dbl(7), Value::text("")});
    db->Execute(insert, Params{Value::longInt(2), Value::text("A-1"), Value::dbl(1), Value::text("x")});
    // Refused by the primary key, then by the unique index on Note.
    db->Execute(insert, Params{Value::longInt(2), Value::text("A-1"), Value::dbl(3), Value::text("y")});
    EXPECT_EQ(db->RecordsAffected(), 0);
    db->Execute(insert, Params{Value::longInt(3), Value::text("C-3"), Value::dbl(3), Value::text("x")});
    EXPECT_EQ(db->RecordsAffected(), 0);
    // A range read through the two-column descending index.
    auto rs = db->OpenRecordset("Select Store From Item_Prices Where Price < 5 And Price >= 0");
    EXPECT_EQ(rs->Fields(0), Value::longInt(2));
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2);
    db->Close();

    auto reopened = DBEngine::OpenDatabase(file);
    const jet::dao::TableDef read = reopened->TableDefs("item_prices");
    ASSERT_EQ(read.Fields.size(), 4u);
    EXPECT_EQ(read.Fields[1].Size, 12);
    EXPECT_EQ(read.Fields[2].DefaultValue, "0");
    EXPECT_TRUE(read.Fields[3].AllowZeroLength);
    EXPECT_FALSE(read.Fields[1].AllowZeroLength);
    ASSERT_EQ(read.Indexes.size(), 3u);
    EXPECT_TRUE(read.Indexes[0].Primary);
    EXPECT_EQ(read.Indexes[1].Fields, (std::vector<std::string>{"-Price", "Item_Number"}));
    EXPECT_TRUE(read.Indexes[2].Unique);
    reopened->Close();

    EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
    readback::expectTableReads(file, "Item_Prices",
                               {{"Store", "Item_Number", "Price", "Note"},
                                {"1", "A-1", "0", "none"},
                                {"1", "B-2", "7", ""},
                                {"2", "A-1", "1", "x"}},
                               true);
    const std::string schema = mdbSchema(file);
    for (const char* line : {"PRIMARY KEY (\"store\", \"item_number\")",
                             "ON \"item_prices\" (\"price\" DESC, \"item_number\")",
                             "CREATE UNIQUE INDEX \"item_prices_bynote_idx\" ON \"item_prices\" (\"note\")",
                             "DOUBLE PRECISION DEFAULT 0", "VARCHAR (40) DEFAULT 'none'"}) {
      EXPECT_NE(schema.find(line), std::string::npos) << line << " not in\n" << schema;
    }
  }
}

TEST_F(Dao, Jet3OrderByKeepsItsOwnOrderBesideCharactersItCannotKey) {
  // Jet3 sorts the apostrophe before "("; Jet4 ignores it. "\u00d7" has no
  // known Jet3 weight, yet the text before it still orders by Jet3's rules:
  // "a'b\u00d7" follows "a'b" and precedes "a(b".
  auto db = DBEngine::CreateDatabase(folder_.file("order3.mdb"), jet::Format::Jet3);
  db->Execute("CREATE TABLE Notes (t TEXT(10))");
  for (const char* t : {"a(b", "a'b\u00d7", "a'b"}) {
    db->Execute("INSERT INTO Notes (t) VALUES (?)", Params{Value::text(t)});
  }
  std::vector<Value> got;
  for (auto rs = db->OpenRecordset("Select t From Notes Order By t"); !rs->Eof(); rs->MoveNext()) {
    got.push_back(rs->Fields(0));
  }
  EXPECT_EQ(got, (std::vector<Value>{Value::text("a'b"), Value::text("a'b\u00d7"), Value::text("a(b")}));
}

TEST_F(Dao, OrderBySortsOnColumnsItDoesNotSelect) {
  // Columns sorted on but not selected, selected but not sorted on,
  // computed ones, runs of keys alike in their first bytes, ties kept in
  // the order read, and a row moved off its page by an update all come
  // out as they are stored.
  auto db = DBEngine::CreateDatabase(folder_.file("sorted.mdb"), jet::Format::Jet4);
  db->Execute("CREATE TABLE Items (n LONG, grp SHORT, name TEXT(60), keep BIT, note TEXT(60))");
  for (int i = 0; i < 40; ++i) {
    db->Execute("INSERT INTO Items VALUES (?, ?, ?, ?, ?)",
                Params{Value::longInt(i), Value::integer(static_cast<int16_t>(i % 3)),
                       Value::text("name " + std::to_string((i * 7) % 40)), Value::boolean(i % 4 != 0),
                       i % 5 == 0 ? Value::null() : Value::text("note " + std::to_string(i))});
  }
  // Grown past its place: the row is stored elsewhere and found through a pointer.
  db->Execute("UPDATE Items SET note = ? WHERE n = 13", Params{Value::text(std::string(60, 'x'))});
  std::vector<std::vector<Value>> got;
  for (auto rs = db->OpenRecordset("Select note, n, n * 2 AS twice From Items Where keep "
                                   "Order By grp DESC, name");
       !rs->Eof(); rs->MoveNext()) {
    got.push_back({rs->Fields(0), rs->Fields(1), rs->Fields(2)});
  }
  std::vector<std::vector<Value>> expected;
  for (int grp : {2, 1, 0}) {
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 0; i < 40; ++i) {
      if (i % 3 == grp && i % 4 != 0) rows.emplace_back("name " + std::to_string((i * 7) % 40), i);
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& [name, i] : rows) {
      const Value note = i == 13 ? Value::text(std::string(60, 'x'))
                         : i % 5 == 0 ? Value::null()
                                      : Value::text("note " + std::to_string(i));
      expected.push_back({note, Value::longInt(i), Value::longInt(i * 2)});
    }
  }
  ASSERT_EQ(got.size(), expected.size());
  for (size_t r = 0; r < got.size(); ++r) {
    EXPECT_EQ(got[r][0], expected[r][0]) << r;
    EXPECT_EQ(got[r][1], expected[r][1]) << r;
    EXPECT_TRUE(got[r][2].isNumeric() && got[r][2].toDouble() == expected[r][2].toDouble()) << r;
  }
  // Ties keep the order the rows were read in; no condition at all.
  std::vector<Value> byGroup;
  for (auto rs = db->OpenRecordset("Select n From Items Order By grp"); !rs->Eof(); rs->MoveNext()) {
    byGroup.push_back(rs->Fields(0));
  }
  std::vector<Value> expectedByGroup;
  for (int grp = 0; grp < 3; ++grp) {
    for (int i = 0; i < 40; ++i) {
      if (i % 3 == grp) expectedByGroup.push_back(Value::longInt(i));
    }
  }
  EXPECT_EQ(byGroup, expectedByGroup);
}

// A query keeps its rows as they are stored and decodes each as it is
// visited: what a row shows is what it held when the query ran, memo
// values of several pages included, however the table changes or goes
// away afterwards; an edited row shows its edit when visited again; rows
// reached through the look-up cache of an unindexed column sort alike.
TEST_F(Dao, QueriedRowsShowWhatTheQueryRead) {
  for (const jet::Format format : {jet::Format::Jet3, jet::Format::Jet4}) {
    SCOPED_TRACE(format == jet::Format::Jet3 ? "Jet3" : "Jet4");
    const std::string file = folder_.file(format == jet::Format::Jet3 ? "stored3.mdb" : "stored4.mdb");
    auto db = DBEngine::CreateDatabase(file, format);
    db->Execute("CREATE TABLE Items (n LONG, grp SHORT, name TEXT(30), body MEMO, price CURRENCY)");
    const auto bodyOf = [](int i) {
      return i % 4 == 0 ? Value::null() : Value::text(std::string(static_cast<size_t>(i * 300), 'a' + i % 26));
    };
    constexpr int kRows = 24;
    for (int i = 0; i < kRows; ++i) {
      db->Execute("INSERT INTO Items VALUES (?, ?, ?, ?, ?)",
                  Params{Value::longInt(i), Value::integer(static_cast<int16_t>(i % 3)),
                         Value::text("item " + std::to_string((i * 5) % kRows)), bodyOf(i),
                         Value::currency({i * 1250})});
    }
    // In sorted order: by grp descending, then name.
    std::vector<int> order;
    for (int grp : {2, 1, 0}) {
      std::vector<std::pair<std::string, int>> rows;
      for (int i = 0; i < kRows; ++i) {
        if (i % 3 == grp) rows.emplace_back("item " + std::to_string((i * 5) % kRows), i);
      }
      std::sort(rows.begin(), rows.end());
      for (const auto& row : rows) order.push_back(row.second);
    }
    const std::string sql = "Select name, body, n, price, n, n + 1 AS next From Items Order By grp DESC, name";
    auto rs = db->OpenRecordset(sql);
    auto unsorted = db->OpenRecordset("Select body, name From Items Where n >= 0");
    db->Execute("UPDATE Items SET body = 'changed', name = 'changed'");
    for (int i = 0; i < kRows; ++i, unsorted->MoveNext()) {
      EXPECT_EQ(unsorted->Fields(0), bodyOf(i)) << i;
      EXPECT_EQ(unsorted->Fields(1), Value::text("item " + std::to_string((i * 5) % kRows))) << i;
    }
    EXPECT_TRUE(unsorted->Eof());
    auto expectRow = [&](size_t r) {
      const int i = order[r];
      EXPECT_EQ(rs->Fields(0), Value::text("item " + std::to_string((i * 5) % kRows))) << r;
      EXPECT_EQ(rs->Fields(1), bodyOf(i)) << r;
      EXPECT_EQ(rs->Fields(2), Value::longInt(i)) << r;
      EXPECT_EQ(rs->Fields(3), Value::currency({i * 1250})) << r;
      EXPECT_EQ(rs->Fields(4), Value::longInt(i)) << r;
      EXPECT_EQ(rs->Fields("next").toDouble(), static_cast<double>(i + 1)) << r;
    };
    for (size_t r = 0; r < order.size(); ++r, rs->MoveNext()) expectRow(r);
    EXPECT_TRUE(rs->Eof());
    // Read again from the last row back, after the table is gone.
    db->engine().dropTable("Items");
    rs->MoveLast();
    for (size_t r = order.size(); r-- > 0; rs->MovePrevious()) expectRow(r);
    EXPECT_TRUE(rs->Bof());
    rs->Close();

    db->Execute("CREATE TABLE Items (n LONG, grp SHORT, name TEXT(30))");
    for (int i = 0; i < kRows; ++i) {
      db->Execute("INSERT INTO Items VALUES (?, ?, ?)",
                  Params{Value::longInt(i), Value::integer(static_cast<int16_t>(i % 3)),
                         Value::text("item " + std::to_string((i * 5) % kRows))});
    }
    // The second run of the statement reads through the look-up cache.
    const std::string byGroup = "Select n, name From Items Where grp = ? Order By name";
    std::vector<Value> first;
    std::vector<Value> second;
    for (auto* got : {&first, &second}) {
      for (auto sorted = db->OpenRecordset(byGroup, Params{Value::integer(1)}); !sorted->Eof(); sorted->MoveNext()) {
        got->push_back(sorted->Fields(0));
      }
    }
    std::vector<Value> expected;
    for (int i : order) {
      if (i % 3 == 1) expected.push_back(Value::longInt(i));
    }
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // An edit through the sorted recordset stays when the row is visited again.
    auto editing = db->OpenRecordset("Select n, name From Items Order By n DESC");
    editing->MoveNext();
    editing->Edit();
    editing->SetField("name", Value::text("edited"));
    editing->Update();
    editing->MoveNext();
    EXPECT_EQ(editing->Fields(0), Value::longInt(kRows - 3));
    editing->MovePrevious();
    EXPECT_EQ(editing->Fields(1), Value::text("edited"));
    editing->MovePrevious();
    EXPECT_EQ(editing->Fields(1), Value::text("item " + std::to_string(((kRows - 1) * 5) % kRows)));
    editing->Close();
    db->Close();
    readback::expectReadersAgree(file, "Items");
  }
}

TEST_F(Dao, SwapFieldsHandsOverTheCurrentRow) {
  auto db = DBEngine::OpenDatabase(file_);
  auto rs = db->OpenRecordset("Select ID_Number, Description From Options_Other Order By Description");
  ASSERT_EQ(rs->FieldCount(), 2);
  // A row of another size: cut or padded to the recordset's fields.
  std::vector<Value> values{Value::text("a"), Value::text("b"), Value::text("c")};
  rs->SwapFields(values);
  EXPECT_EQ(values, (std::vector<Value>{Value::longInt(1100), Value::text("host")}));
  EXPECT_EQ(rs->Fields(0), Value::text("a"));
  EXPECT_EQ(rs->Fields("Description"), Value::text("b"));
  EXPECT_EQ(errorNumber([&] { rs->Fields(2); }), 3265);
  rs->MoveNext();
  std::vector<Value> one{Value::text("only")};
  rs->SwapFields(one);
  EXPECT_EQ(one, (std::vector<Value>{Value::longInt(0), Value::text("no number")}));
  EXPECT_EQ(rs->Fields(0), Value::text("only"));
  EXPECT_TRUE(rs->Fields(1).isNull());
  rs->MoveNext();
  EXPECT_EQ(errorNumber([&] { rs->SwapFields(one); }), 3021);
  // During AddNew the values are the edit buffer's.
  auto table = db->OpenRecordset("Options_Other");
  table->AddNew();
  std::vector<Value> fresh;
  table->SwapFields(fresh);
  EXPECT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[0], Value::longInt(0));
  EXPECT_TRUE(table->Fields(0).isNull());
  table->CancelUpdate();
  rs->Close();
  EXPECT_EQ(errorNumber([&] { rs->SwapFields(one); }), 3420);
}

TEST_F(Dao, PreparedQueriesFollowTheTableTheyRead) {
  auto db = DBEngine::OpenDatabase(file_);
  const std::string sql = "Select Description From Options_Other Where ID_Number = ?";
  EXPECT_EQ(db->OpenRecordset(sql, Params{Value::longInt(1100)})->Fields(0), Value::text("host"));
  // Dropped and made again with its columns in another order.
  db->engine().dropTable("Options_Other");
  db->engine().createTable("Options_Other", {testing_support::columnDef("Description", jet::ColumnType::Text, 20),
                                              testing_support::columnDef("ID_Number", jet::ColumnType::Long)});
  db->engine().table("Options_Other").insert({Value::text("again"), Value::longInt(1100)});
  EXPECT_EQ(db->OpenRecordset(sql, Params{Value::longInt(1100)})->Fields(0), Value::text("again"));
  // An index added later serves the same statement.
  jet::dao::Index index;
  index.Name = "ByNumber";
  index.Fields = {"ID_Number"};
  db->AppendIndex("Options_Other", index);
  EXPECT_EQ(db->OpenRecordset(sql, Params{Value::longInt(1100)})->Fields(0), Value::text("again"));
  db->engine().dropTable("Options_Other");
  EXPECT_EQ(errorNumber([&] { db->OpenRecordset(sql, Params{Value::longInt(1100)}); }), 3078);
}

TEST_F(Dao, RecordsetReadsEditsAndAppends) {
  auto db = DBEngine::OpenDatabase(file_);
  auto empty = db->OpenRecordset("Select * From Options_Other Where ID_Number = 1");
  EXPECT_TRUE(empty->Eof());
  EXPECT_TRUE(empty->Bof());
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(errorNumber([&] { empty->Fields("Description"); }), 3021);

  auto rs = db->OpenRecordset("Options_Other");
  EXPECT_EQ(rs->RecordCount(), 1);  // a dynaset counts the rows visited
  EXPECT_EQ(rs->Fields("description"), Value::text("host"));
  EXPECT_EQ(errorNumber([&] { rs->Fields("nope"); }), 3265);
  EXPECT_EQ(errorNumber([&] { rs->SetField("Description", Value::text("x")); }), 3020);
  rs->Edit();
  rs->SetField("Description", Value::text("order host"));
  rs->Update();
  EXPECT_EQ(rs->Fields("Description"), Value::text("order host"));
  rs->AddNew();
  EXPECT_EQ(rs->Fields("ID_Number"), Value::longInt(0));  // default shown in the buffer
  rs->SetField("ID_Number", Value::text("1128"));          // converted to the column's type
  rs->SetField("Description", Value::text("counter"));
  rs->Update();
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Fields("ID_Number"), Value::longInt(1128));
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(errorNumber([&] { rs->MoveNext(); }), 3021);
  rs->Close();
  EXPECT_EQ(errorNumber([&] { rs->Fields(0); }), 3420);

  auto readOnly = db->OpenRecordset("Options_Other", {}, true);
  EXPECT_EQ(errorNumber([&] { readOnly->Edit(); }), 3027);
  auto counted = db->OpenRecordset("SELECT Count(ID_Number) AS totC FROM Options_Other");
  EXPECT_EQ(counted->Fields("totC"), Value::longInt(3));
  EXPECT_EQ(errorNumber([&] { counted->AddNew(); }), 3027);

  // Recordsets keep the database open after the caller drops it.
  auto last = db->OpenRecordset("Select Description From Options_Other Where ID_Number = ?",
                                jet::dao::Params{Value::longInt(1128)});
  db.reset();
  EXPECT_EQ(last->Fields(0), Value::text("counter"));
  // The file is complete once the last reference is gone.
  for (auto* r : {&empty, &readOnly, &counted, &last}) r->reset();
  readback::expectTableReads(file_, "Options_Other",
                             {{"ID_Number", "Description", "Value"},
                              {"1100", "order host", ""},
                              {"0", "no number", "2.5"},
                              {"1128", "counter", ""}},
                             true);
}

TEST_F(Dao, OpeningAndCompactingFollowJetErrors) {
  EXPECT_EQ(errorNumber([&] { DBEngine::OpenDatabase(folder_.file("missing.mdb")); }), 3024);
  EXPECT_EQ(errorNumber([&] { DBEngine::OpenDatabase(folder_.file("none/x.mdb")); }), 3044);
  EXPECT_EQ(errorNumber([&] { DBEngine::CreateDatabase(file_, jet::Format::Jet4); }), 3204);
  EXPECT_EQ(errorNumber([&] { DBEngine::CompactDatabase(file_, file_); }), 3204);

  // A bare file name opens in the working folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_.path());
  std::shared_ptr<jet::dao::Database> bare;
  EXPECT_NO_THROW(bare = DBEngine::OpenDatabase("mvctl_web.mdb"));
  std::filesystem::current_path(previous);
  ASSERT_TRUE(bare);
  bare->Close();
  EXPECT_EQ(errorNumber([&] { bare->Execute("Delete From Options_Other"); }), 3420);

  const std::string compacted = folder_.file("compacted.mdb");
  DBEngine::CompactDatabase(file_, compacted);
  auto db = DBEngine::OpenDatabase(compacted);
  EXPECT_EQ(db->OpenRecordset("Select * From Options_Other Order By ID_Number")->Fields(0),
            Value::longInt(0));
}

// A file cut short: compaction refuses it and writes nothing; repair saves
// what is left and raises 3049 saying what was lost, leaving the repaired
// file under the damaged one's name, whether it repairs in place or into a
// new file.
TEST_F(Dao, DamagedFileIsRefusedByCompactionAndRepairedWithAReport) {
  namespace fs = std::filesystem;
  fs::resize_file(file_, fs::file_size(file_) - 100);
  EXPECT_EQ(errorNumber([&] { DBEngine::OpenDatabase(file_); }), 3049);
  const std::string compacted = folder_.file("compacted.mdb");
  EXPECT_EQ(errorNumber([&] { DBEngine::CompactDatabase(file_, compacted); }), 3049);
  EXPECT_FALSE(fs::exists(compacted));
  const std::string damaged = folder_.file("damaged.mdb");
  fs::copy_file(file_, damaged);
  const std::pair<const char*, std::function<void()>> repairs[] = {
      {"in place", [&] { DBEngine::RepairDatabase(file_); }},
      {"into a new file", [&] { DBEngine::RepairDatabase(file_, compacted); }},
  };
  for (const auto& [how, repair] : repairs) {
    SCOPED_TRACE(how);
    fs::copy_file(damaged, file_, fs::copy_options::overwrite_existing);
    try {
      repair();
      ADD_FAILURE() << "the repair reported no loss";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3049);
      EXPECT_EQ(e.description().find("'" + file_ + "' was repaired"), 0u) << e.description();
      EXPECT_NE(e.description().find("Options_Other: "), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("not a whole number"), std::string::npos) << e.description();
    }
    EXPECT_FALSE(fs::exists(compacted));
    EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
    EXPECT_NO_THROW(DBEngine::OpenDatabase(file_)->OpenRecordset("Options_Other"));
  }
}

// Repair of a sound file into a new file leaves the file as it is; the new
// one holds its rows, and the name taken is refused.
TEST_F(Dao, RepairIntoANewFileLeavesASoundFileAsItIs) {
  namespace fs = std::filesystem;
  const std::string repaired = folder_.file("repaired.mdb");
  const std::vector<uint8_t> before = testing_support::readBytes(file_);
  DBEngine::RepairDatabase(file_, repaired);
  EXPECT_EQ(testing_support::readBytes(file_), before);
  EXPECT_EQ(jet::checkDatabase(repaired), std::vector<std::string>{});
  readback::expectReadersAgree(repaired, "Options_Other");
  EXPECT_EQ(readback::engineExport(repaired, "Options_Other"), readback::engineExport(file_, "Options_Other"));
  EXPECT_EQ(errorNumber([&] { DBEngine::RepairDatabase(file_, repaired); }), 3204);
  EXPECT_EQ(testing_support::readBytes(file_), before);
}

TEST_F(Dao, DataControlEditsItsCurrentRow) {
  jet::dao::DataControl data;
  EXPECT_FALSE(data.isOpen());
  data.DatabaseName = file_;
  data.RecordSource = "Select * from Options_Other Order By ID_Number Desc";
  data.Refresh();
  ASSERT_TRUE(data.isOpen());
  jet::dao::Recordset& rs = data.recordset();
  EXPECT_EQ(rs.Fields("ID_Number"), Value::longInt(1100));
  rs.MoveNext();
  rs.Edit();
  rs.SetField("Description", Value::text("edited"));
  rs.Update();
  data.Refresh();
  data.recordset().MoveNext();
  EXPECT_EQ(data.recordset().Fields("Description"), Value::text("edited"));
}

// The fixture's table holds 1100 and a row without a number (ID_Number 0 by
// default); its unique index is on ID_Number.
TEST_F(Dao, AppenderStoresRowsAndTellsEachKeyViolation) {
  auto db = DBEngine::OpenDatabase(file_);
  auto appender = db->OpenAppender("options_other", {"DESCRIPTION", "id_number"});
  EXPECT_TRUE(appender->Append({Value::text("first"), Value::text("1200")}));
  // Refused for a key the index holds and for one an earlier row took.
  EXPECT_FALSE(appender->Append({Value::text("in the index"), Value::longInt(1100)}));
  EXPECT_NE(appender->DropReason().find("duplicate values in the index 'ID_Number'"), std::string::npos);
  EXPECT_FALSE(appender->Append({Value::text("taken here"), Value::dbl(1200)}));
  // A row the caller keeps is copied, one it gives up (as above) moved.
  std::vector<Value> second = {Value::text("second"), Value::longInt(1300)};
  EXPECT_TRUE(appender->Append(second));
  EXPECT_EQ(second, (std::vector<Value>{Value::text("second"), Value::longInt(1300)}));
  // Nothing of the row before stays behind in a row that leaves a column Null.
  EXPECT_TRUE(appender->Append({Value::null(), Value::integer(1500)}));
  EXPECT_EQ(errorNumber([&] { appender->Append({Value::text("one value")}); }), 3346);
  EXPECT_EQ(appender->RecordsAffected(), 3);

  // Until Close the index lacks the new rows: nothing else reaches the table.
  const std::vector<std::function<void()>> refused = {
      [&] { db->OpenRecordset("Select * From Options_Other Where ID_Number = 1200"); },
      [&] { db->OpenRecordset("Options_Other"); },
      [&] { db->Execute("Delete From Options_Other"); },
      [&] { db->Execute("Insert Into Options_Other (ID_Number) Values (1400)"); },
      [&] { db->OpenAppender("Options_Other", {"ID_Number"}); },
  };
  for (const auto& f : refused) EXPECT_EQ(errorNumber(f), 3008);
  appender->Close();
  EXPECT_EQ(errorNumber([&] { appender->Append({Value::text("late"), Value::longInt(1)}); }), 3420);

  EXPECT_EQ(db->OpenRecordset("Select Description From Options_Other Where ID_Number = 1300")->Fields(0),
            Value::text("second"));
  db->Execute("Insert Into Options_Other (ID_Number) Values (1200)");
  EXPECT_EQ(db->RecordsDropped(), 1);
  EXPECT_EQ(errorNumber([&] { db->OpenAppender("Options_Other", {"nope"}); }), 3265);
  EXPECT_EQ(errorNumber([&] { db->OpenAppender("Nope", {"ID_Number"}); }), 3078);
  db->Close();
  expectOptions({{"1200", "first", ""}, {"1300", "second", ""}, {"1500", "", ""}});
}

// Rows of every column in table order are converted in the caller's
// vector when they are moved in, and copied otherwise, as any other row:
// text too long for its column is cut, and a value that is no number is
// Null in a number column.
TEST_F(Dao, AppenderOfEveryColumnConvertsWhatItIsGiven) {
  auto db = DBEngine::OpenDatabase(file_);
  auto appender = db->OpenAppender("Options_Other", {"id_number", "description", "value"});
  EXPECT_TRUE(appender->Append({Value::text("1200"), Value::dbl(7), Value::text("2.25")}));
  EXPECT_FALSE(appender->Append({Value::dbl(1100), Value::text("in the index"), Value::null()}));
  const std::vector<Value> kept = {Value::integer(1300), Value::longInt(8), Value::longInt(3)};
  EXPECT_TRUE(appender->Append(kept));
  EXPECT_EQ(kept, (std::vector<Value>{Value::integer(1300), Value::longInt(8), Value::longInt(3)}));
  std::vector<Value> moved = {Value::currency({14000000}), Value::text("moved, and longer than thirty characters"),
                              Value::text("no number")};
  EXPECT_TRUE(appender->Append(std::move(moved)));
  appender->Close();
  db->Close();
  expectOptions({{"1200", "7", "2.25"}, {"1300", "8", "3"}, {"1400", "moved, and longer than thirty ", ""}});
}

// An appender is one statement: without a successful Close every row it
// stored is taken back, and the table reads as before.
TEST_F(Dao, AppenderNotClosedTakesItsRowsBack) {
  struct Case {
    const char* name;
    std::function<void(jet::dao::Database&, std::unique_ptr<jet::dao::Appender>&)> end;
  };
  const std::vector<Case> cases = {
      {"destroyed", [](jet::dao::Database&, std::unique_ptr<jet::dao::Appender>& a) { a.reset(); }},
      {"database closed",
       [](jet::dao::Database& db, std::unique_ptr<jet::dao::Appender>& a) {
         db.Close();
         EXPECT_EQ(errorNumber([&] { a->Close(); }), 3420);
       }},
      {"a row failed",
       [](jet::dao::Database&, std::unique_ptr<jet::dao::Appender>& a) {
         jet::WriteTransaction::failWriteNumber(0);
         // Rows wait on their data page until it is full: the write fails
         // with the row that needs the next page.
         int number = 0;
         for (int i = 0; number == 0 && i < 1000; ++i)
           number = errorNumber([&] { a->Append({Value::text("x"), Value::longInt(3000 + i)}); });
         jet::WriteTransaction::failWriteNumber(std::nullopt);
         EXPECT_EQ(number, jet::err::kDiskIo);
         EXPECT_EQ(errorNumber([&] { a->Append({Value::text("y"), Value::longInt(10)}); }), 3420);
       }},
      {"closing failed",
       [](jet::dao::Database&, std::unique_ptr<jet::dao::Appender>& a) {
         jet::WriteTransaction::failWriteNumber(0);
         const int number = errorNumber([&] { a->Close(); });
         jet::WriteTransaction::failWriteNumber(std::nullopt);
         EXPECT_EQ(number, jet::err::kDiskIo);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = DBEngine::OpenDatabase(file_);
    auto appender = db->OpenAppender("Options_Other", {"Description", "ID_Number"});
    // Enough rows to need data pages of their own.
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(appender->Append({Value::text("row " + std::to_string(i)), Value::longInt(2000 + i)}));
    }
    c.end(*db, appender);
    appender.reset();
    db.reset();
    expectOptions({});
  }
}

}  // namespace

namespace {

// A scratch file's statements, write-backs and close write everything in
// the same order as a durable handle's but never wait for the disk: the
// same work takes fewer disk operations (the syncs are gone), and what it
// wrote reads back whole.
TEST(ScratchDatabase, WritesAllWithoutWaitingForTheDisk) {
  sqltest::TempFolder folder;
  const std::string pristine = folder.file("pristine.mdb");
  {
    auto db = DBEngine::CreateDatabase(pristine, jet::Format::Jet4);
    db->Execute("CREATE TABLE Item (n LONG, name TEXT(100))");
    db->Execute("CREATE INDEX ByName ON Item (name)");
    db->Close();
  }
  const std::string file = folder.file("work.mdb");
  // The disk operations the statements and the close take: the first n
  // that lets them all through.
  const auto operationsOf = [&](jet::Durability durability) {
    for (uint64_t n = 0;; ++n) {
      std::filesystem::copy_file(pristine, file, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(file + ".bramlo-journal");
      bool completed = true;
      try {
        auto db = DBEngine::OpenDatabase(file, false, durability);
        jet::disk::failFrom(n);
        for (int i = 0; i < 3; ++i)
          db->Execute("INSERT INTO Item VALUES (?, ?)", {Value::longInt(i), Value::text("item " + std::to_string(i))});
        db->Execute("UPDATE Item SET name = 'changed' WHERE n = 1");
        db->Close();
      } catch (const jet::Error&) {
        completed = false;
      }
      jet::disk::failFrom(std::nullopt);
      if (completed) return n;
    }
  };
  const uint64_t synced = operationsOf(jet::Durability::Synced);
  const uint64_t scratch = operationsOf(jet::Durability::Deferred);
  EXPECT_LT(scratch, synced) << "synced " << synced << ", scratch " << scratch;
  EXPECT_GT(scratch, 0u);
  EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{});
  readback::expectTableReads(file, "Item", {{"n", "name"}, {"0", "item 0"}, {"1", "changed"}, {"2", "item 2"}});
}

}  // namespace
