// Inserting rows of a 12-column table with two indexes, against writing the
// same rows as CSV text to a file (the I/O floor). Prints both times and
// their ratio.
//
//   bench_insert_rows [ROWS] [DIR]     defaults: 1000000 rows, /tmp
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench_support.h"
#include "jet/database.h"

namespace {

using bench::Clock;
using bench::column;
using bench::seconds;
using jet::ColumnType;
using jet::Value;


// Builds row i positionally in the column order of the Items table created below. Values cycle
// with different periods, so ID, Code and UPC are unique per row while other columns repeat. For
// example, i = 1234 gives Vendor 34, Category "CAT34" and Pack 234.
jet::Row rowFor(int i) {
  return {Value::longInt(i),
          Value::text("ITEM-" + std::to_string(i)),
          Value::text("Description of item " + std::to_string(i % 997)),
          Value::dbl(i * 0.25),
          Value::dbl((i % 1000) * 1.5),
          Value::longInt(i % 50),
          Value::text("CAT" + std::to_string(i % 40)),
          Value::dateTime({45000.0 + i % 365}),
          Value::boolean(i % 2 == 0),
          Value::currency({static_cast<int64_t>(i % 100000) * 100}),
          Value::integer(static_cast<int16_t>(i % 1000)),
          Value::text("UPC" + std::to_string(100000000 + i))};
}

// Writes the twelve values in the same column order. Texts are quoted, the date is written as its
// day count, currency as its scaled integer and the boolean as 1 or 0. Each accessor assumes the
// type rowFor put at that position.
std::string csvLine(const jet::Row& r) {
  std::string s = std::to_string(r[0].asLong()) + ",\"" + r[1].asText() + "\",\"" + r[2].asText() + "\"," +
                  std::to_string(r[3].asDouble()) + "," + std::to_string(r[4].asDouble()) + "," +
                  std::to_string(r[5].asLong()) + ",\"" + r[6].asText() + "\"," +
                  std::to_string(r[7].asDateTime().days) + "," + (r[8].asBool() ? "1" : "0") + "," +
                  std::to_string(r[9].asCurrency().scaled) + "," + std::to_string(r[10].asInteger()) + ",\"" +
                  r[11].asText() + "\"\n";
  return s;
}


}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::stoi(argv[1]) : 1000000;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const std::string mdb = (dir / "bench_insert_rows.mdb").string();
  const std::string csv = (dir / "bench_insert_rows.csv").string();
  // Only the database is removed beforehand, because the CSV is opened with trunc.
  std::filesystem::remove(mdb);

  // Both timed loops call rowFor for every row, so building the rows costs the same on both sides
  // of the ratio.
  auto start = Clock::now();
  {
    // The stream is closed when this scope ends, before the time is taken, so the close is part of
    // the CSV time.
    std::ofstream out(csv, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < rows; ++i) out << csvLine(rowFor(i));
    out.flush();
  }
  const double csvSeconds = seconds(start);

  start = Clock::now();
  {
    // The database is destroyed at the end of this scope, before the time is read, so closing it
    // counts toward the insert time.
    auto db = jet::Database::create(mdb, jet::Format::Jet4);
    jet::Table& t = db->createTable(
        "Items", {column("ID", ColumnType::Long), column("Code", ColumnType::Text, 20),
                  column("Description", ColumnType::Text, 100), column("Price", ColumnType::Double),
                  column("Cost", ColumnType::Double), column("Vendor", ColumnType::Long),
                  column("Category", ColumnType::Text, 10), column("Added", ColumnType::DateTime),
                  column("Active", ColumnType::Boolean), column("ListPrice", ColumnType::Currency),
                  column("Pack", ColumnType::Integer), column("UPC", ColumnType::Text, 20)});
    // Both indexes exist before any row goes in, so every insert also updates both of them.
    db->createIndex("Items", {"PrimaryKey", {{"ID", false}}, true, true});
    db->createIndex("Items", {"ByUPC", {{"UPC", false}}});
    // No flush between rows: the page file writes committed pages back on
    // its own, so memory stays bounded however many rows go in.
    for (int i = 0; i < rows; ++i) t.insert(rowFor(i));
    db->flush();
  }
  const double insertSeconds = seconds(start);

  // The file sizes are read here, before both files are removed below.
  std::cout << "rows: " << rows << "\n"
            << "csv write: " << csvSeconds << " s (" << std::filesystem::file_size(csv) / 1048576.0 << " MB)\n"
            << "jet insert: " << insertSeconds << " s (" << std::filesystem::file_size(mdb) / 1048576.0 << " MB)\n"
            << "ratio insert/csv: " << insertSeconds / csvSeconds << " (goal: within 4)\n";
  std::filesystem::remove(csv);
  std::filesystem::remove(mdb);
  return 0;
}
