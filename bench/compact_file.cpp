// Compacting a database file, against copying it with cp. Builds the source
// file first (a table of about SIZE_MB megabytes with a primary key), then
// times Database::compact and `cp` of the same file and prints the ratio.
//
//   bench_compact_file [SIZE_MB] [DIR]     defaults: 200 MB, /tmp
#include <chrono>
#include <cstdlib>
#include <filesystem>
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



}  // namespace

int main(int argc, char** argv) {
  const double sizeMb = argc > 1 ? std::stod(argv[1]) : 200;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const std::string source = (dir / "bench_compact_source.mdb").string();
  const std::string compacted = (dir / "bench_compact_result.mdb").string();
  const std::string copied = (dir / "bench_compact_copy.mdb").string();
  for (const std::string& f : {source, compacted, copied}) std::filesystem::remove(f);

  {
    auto db = jet::Database::create(source, jet::Format::Jet4);
    jet::Table& t = db->createTable("Orders", {column("ID", ColumnType::Long), column("Customer", ColumnType::Text, 60),
                                               column("Amount", ColumnType::Double), column("Note", ColumnType::Text, 200)});
    const std::string note(150, 'n');
    for (int i = 0; std::filesystem::file_size(source) < sizeMb * 1048576; ++i) {
      for (int k = 0; k < 5000; ++k, ++i)
        t.insert({Value::longInt(i), Value::text("Customer " + std::to_string(i % 5000)), Value::dbl(i * 0.5),
                  Value::text(note)});
      db->flush();
    }
    db->createIndex("Orders", {"PrimaryKey", {{"ID", false}}, true, true});
  }
  const double fileMb = std::filesystem::file_size(source) / 1048576.0;

  auto start = Clock::now();
  jet::Database::compact(source, compacted);
  const double compactSeconds = seconds(start);

  start = Clock::now();
  const std::string command = "cp '" + source + "' '" + copied + "'";
  if (std::system(command.c_str()) != 0) return 1;
  const double copySeconds = seconds(start);

  std::cout << "file: " << fileMb << " MB\n"
            << "compact: " << compactSeconds << " s\n"
            << "cp: " << copySeconds << " s\n"
            << "ratio compact/cp: " << compactSeconds / copySeconds << " (goal: within 3)\n";
  for (const std::string& f : {source, compacted, copied}) std::filesystem::remove(f);
  return 0;
}
