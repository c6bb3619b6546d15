// Copying a 12-column table with two indexes into an emptied table of
// another file (INSERT INTO ... IN 'file' SELECT *), against two references
// measured in the same run: writing the same rows as CSV text (the I/O
// floor) and copying them one Table::insert at a time. Each step runs in a
// child process of its own, so that its peak memory and CPU time are its
// own; wall time above CPU time is time spent waiting (mostly for the disk).
//
//   bench_copy_table [ROWS] [DIR]     defaults: 2000000 rows, /tmp
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

const char* const kTable = "Item_Tracking";

jet::Row rowFor(int i) {
  return {Value::longInt(i + 1),
          Value::longInt(1000 + (i * 7919) % 40000),
          Value::dateTime({44000.0 + (i * 31) % 1500}),
          Value::text("IT" + std::to_string(100000 + (i * 104729) % 90000)),
          Value::text("Description of item " + std::to_string(i % 997)),
          Value::longInt(1 + i % 24),
          Value::currency({static_cast<int64_t>(i % 100000) * 100}),
          Value::dbl((i % 1000) * 1.5),
          Value::text("INV" + std::to_string(i / 7)),
          Value::integer(static_cast<int16_t>(i % 30)),
          Value::boolean(i % 3 == 0),
          Value::text("W" + std::to_string(i % 12))};
}

// Creates `file` holding the table with its two indexes, empty.
std::unique_ptr<jet::Database> createTable(const std::string& file) {
  std::filesystem::remove(file);
  auto db = jet::Database::create(file, jet::Format::Jet4);
  db->createTable(kTable, {column("Id", ColumnType::Long), column("C_Number", ColumnType::Long),
                           column("Invoice_Date", ColumnType::DateTime), column("Item_Number", ColumnType::Text, 20),
                           column("Description", ColumnType::Text, 60), column("Qty", ColumnType::Long),
                           column("Price", ColumnType::Currency), column("Cost", ColumnType::Double),
                           column("Invoice", ColumnType::Text, 20), column("Line", ColumnType::Integer),
                           column("Shipped", ColumnType::Boolean), column("Warehouse", ColumnType::Text, 10)});
  db->createIndex(kTable, {"ByCustomerDate", {{"C_Number", false}, {"Invoice_Date", false}}});
  db->createIndex(kTable, {"ByItem", {{"Item_Number", false}}});
  return db;
}

std::string csvLine(const jet::Row& r) {
  std::string s;
  for (size_t c = 0; c < r.size(); ++c) {
    if (c) s += ',';
    if (r[c].isText()) s += '"' + r[c].asText() + '"';
    else s += std::to_string(r[c].toDouble());
  }
  s += '\n';
  return s;
}

struct Measured {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;
};

// Runs `work` in a child process.
Measured measure(const std::function<void()>& work) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  Measured m;
  m.wall = seconds(start);
  m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peakKb = usage.ru_maxrss;
  return m;
}

void print(const char* what, const Measured& m) {
  std::printf("  %-34s %8.2f s wall %8.2f s CPU   peak %8ld KB\n", what, m.wall, m.cpu, m.peakKb);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::stoi(argv[1]) : 2000000;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const std::string source = (dir / "bench_copy_source.mdb").string();
  const std::string target = (dir / "bench_copy_target.mdb").string();
  const std::string csv = (dir / "bench_copy.csv").string();

  const Measured built = measure([&] {
    auto db = createTable(source);
    auto bulk = db->table(kTable).insertMany();
    for (int i = 0; i < rows; ++i) bulk->add(rowFor(i));
    bulk->finish();
    db->flush();
  });
  const Measured toCsv = measure([&] {
    auto db = jet::Database::open(source, true);
    std::ofstream out(csv, std::ios::binary | std::ios::trunc);
    auto cursor = db->table(kTable).scan();
    while (cursor->next()) out << csvLine(cursor->row());
    out.close();
    const int fd = ::open(csv.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
  });
  const Measured oneByOne = measure([&] {
    auto src = jet::Database::open(source, true);
    auto dest = createTable(target);
    jet::Table& t = dest->table(kTable);
    auto cursor = src->table(kTable).scan();
    while (cursor->next()) t.insert(cursor->row());
    dest->flush();
  });
  const Measured copied = measure([&] {
    createTable(target).reset();
    auto db = jet::Database::open(source);
    jet::sql::Executor executor(*db);
    executor.execute("INSERT INTO " + std::string(kTable) + " IN '" + target + "' SELECT * FROM " + kTable, {},
                     true);
  });
  const auto size = [](const std::string& f) { return std::filesystem::file_size(f) / 1048576.0; };
  std::printf("rows: %d, source %.1f MB, copy %.1f MB, csv %.1f MB\n", rows, size(source), size(target), size(csv));
  print("build source (bulk insert)", built);
  print("write rows as csv + fsync", toCsv);
  print("copy one Table::insert at a time", oneByOne);
  print("INSERT INTO ... IN 'file' SELECT", copied);
  std::printf("ratio copy/csv: %.2f (goal: within 4)\n", copied.wall / toCsv.wall);
  std::printf("ratio one-at-a-time/copy: %.2f (speed-up over row-by-row inserts)\n", oneByOne.wall / copied.wall);
  std::filesystem::remove(source);
  std::filesystem::remove(target);
  std::filesystem::remove(csv);
  return 0;
}
