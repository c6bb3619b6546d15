// A write that fails part-way leaves a consistent file: the scenario below
// runs once per page write, the n-th write failing, and after each run the
// file must pass check and read the same in the independent readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "jet/check.h"
#include "jet/database.h"
#include "jet/write_transaction.h"
#include "readback.h"

namespace {

namespace fs = std::filesystem;
using jet::ColumnType;
using jet::Value;

jet::ColumnDef column(const std::string& name, ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

// Inserts with long values, a growing update, a delete and a unique-key
// refusal on a table with two indexes. Returns normally only when every
// step succeeded.
void scenario(const std::string& file) {
  auto db = jet::Database::open(file);
  jet::Table& t = db->table("Parts");
  std::vector<jet::RowId> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(t.insert({Value::longInt(i), Value::text("part " + std::to_string(i)),
                            Value::text(std::string(i % 3 == 0 ? 6000 : 40, 'n'))}));
  t.update(ids[2], {Value::longInt(2), Value::text(std::string(200, 'w')), Value::text("short")});
  t.remove(ids[5]);
  EXPECT_THROW(t.insert({Value::longInt(3), Value::text("again"), Value()}), jet::Error);
}

class WriteFailureTest : public ::testing::TestWithParam<jet::Format> {};

TEST_P(WriteFailureTest, EveryFailedWriteLeavesAConsistentFile) {
  const fs::path dir = fs::temp_directory_path() / ("bramlo-fail-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string base = (dir / "base.mdb").string(), file = (dir / "run.mdb").string();
  fs::remove(base);
  {
    auto db = jet::Database::create(base, GetParam());
    db->createTable("Parts", {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 200),
                              column("Notes", ColumnType::Memo)});
    db->createIndex("Parts", {"PrimaryKey", {{"Id", false}}, true, true});
    db->createIndex("Parts", {"ByName", {{"Name", true}}});
  }
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 2000; ++n) {
    fs::remove(file);
    fs::copy_file(base, file);
    jet::WriteTransaction::failWriteNumber(n);
    try {
      scenario(file);
      completed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.number(), 3043) << "write " << n << ": " << e.what();
    }
    jet::WriteTransaction::failWriteNumber(std::nullopt);
    EXPECT_EQ(jet::checkDatabase(file), std::vector<std::string>{}) << "failure at write " << n;
    readback::expectReadersAgree(file, "Parts");
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Versions, WriteFailureTest, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
