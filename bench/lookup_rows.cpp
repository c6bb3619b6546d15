// Indexed point look-ups: a loop of 100,000 runs of one prepared,
// parameterized SELECT ("... WHERE Id = ?") against the same look-ups made
// directly through the table's index range (the engine's floor), measured
// in the same run, with the process's peak memory. Goal: under 10 µs per
// look-up through SQL.
//
//   bench_lookup_rows [ROWS] [DIR]     defaults: 200000 rows, /tmp
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "jet/database.h"
#include "jet/sql/executor.h"

namespace {

using bench::Clock;
using bench::column;
using bench::seconds;
using jet::ColumnType;
using jet::Value;

constexpr int kLookups = 100000;

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::stoi(argv[1]) : 200000;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const std::string file = (dir / "bench_lookup_rows.mdb").string();
  std::filesystem::remove(file);
  {
    // This scope writes the database and destroys it before it is reopened below, so the timed
    // look-ups read from the file.
    auto db = jet::Database::create(file, jet::Format::Jet4);
    db->createTable("Items", {column("Id", ColumnType::Long), column("UPC", ColumnType::Text, 20),
                              column("Description", ColumnType::Text, 60), column("Price", ColumnType::Currency)});
    // This is the table's only index, so index 0 in indexRange below refers to it.
    db->createIndex("Items", {"PrimaryKey", {{"Id", false}}, true, true});
    auto bulk = db->table("Items").insertMany();
    for (int i = 0; i < rows; ++i)
      bulk->add({Value::longInt(i), Value::text("UPC" + std::to_string(100000000 + i)),
                 Value::text("Description of item " + std::to_string(i % 997)),
                 Value::currency({static_cast<int64_t>(i % 100000) * 100})});
    // The bulk loader has to be finished inside this scope, before the database is closed.
    bulk->finish();
  }
  auto db = jet::Database::open(file, true);
  // Spreads the look-ups across the table, widening to 64 bits before multiplying. For example,
  // rows = 200000 and i = 30 give 237570 % 200000 = 37570.
  const auto key = [rows](int i) { return static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % rows); };

  jet::Table& table = db->table("Items");
  int64_t found = 0;
  auto start = Clock::now();
  for (int i = 0; i < kLookups; ++i) {
    // The same inclusive bound is used at both ends, so the range holds exactly the rows whose Id
    // equals the key.
    const jet::KeyBound bound{{Value::longInt(key(i))}, true};
    auto cursor = table.indexRange(0, bound, bound);
    while (cursor->next()) found += cursor->row()[0].asLong();
  }
  const double direct = seconds(start);

  jet::sql::Executor executor(*db);
  // Both loops sum the Id column of the rows they find, so the comparison below shows whether the
  // two paths returned the same rows.
  int64_t foundSql = 0;
  start = Clock::now();
  for (int i = 0; i < kLookups; ++i) {
    const jet::sql::ResultSet rs =
        executor.query("SELECT * FROM Items WHERE Id = ?", jet::sql::Bindings{{Value::longInt(key(i))}, {}});
    for (const jet::Row& r : rs.rows) foundSql += r[0].asLong();
  }
  const double viaSql = seconds(start);
  // Peak memory is read while the database is still open, before it is released.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  db.reset();
  std::filesystem::remove(file);
  if (found != foundSql) {
    std::printf("the two loops found different rows\n");
    return 1;
  }
  std::printf("rows: %d, look-ups: %d\n", rows, kLookups);
  std::printf("  index range (floor)   %8.2f us per look-up\n", direct * 1e6 / kLookups);
  std::printf("  prepared SELECT       %8.2f us per look-up (goal: under 10)\n", viaSql * 1e6 / kLookups);
  // On Linux, ru_maxrss is in kilobytes, which is why it is printed as KB.
  std::printf("ratio SELECT/index range: %.2f, peak %ld KB\n", viaSql / direct, usage.ru_maxrss);
  return 0;
}
