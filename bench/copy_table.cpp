// Copying a 12-column table with two indexes into an emptied table of
// another file (INSERT INTO ... IN 'file' SELECT *), against two references
// measured in the same run: writing the same rows as CSV text (the I/O
// floor) and copying them one Table::insert at a time. Each step runs in a
// child process of its own, so that its peak memory and CPU time are its
// own; wall time above CPU time is time spent waiting (mostly for the disk).
//
//   bench_copy_table [ROWS] [DIR]     defaults: 2000000 rows, /tmp
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "item_tracking.h"
#include "jet/database.h"
#include "jet/sql/executor.h"

namespace {

using bench::kItemTracking;
using bench::measure;
using bench::Measured;

// Creates `file` holding the table with its two indexes, empty.
std::unique_ptr<jet::Database> createTable(const std::string& file) {
  std::filesystem::remove(file);
  auto db = jet::Database::create(file, jet::Format::Jet4);
  bench::createItemTracking(*db);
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
    auto bulk = db->table(kItemTracking).insertMany();
    for (int i = 0; i < rows; ++i) bulk->add(bench::itemTrackingRow(i));
    bulk->finish();
    db->flush();
  });
  const Measured toCsv = measure([&] {
    auto db = jet::Database::open(source, true);
    std::ofstream out(csv, std::ios::binary | std::ios::trunc);
    auto cursor = db->table(kItemTracking).scan();
    while (cursor->next()) out << csvLine(cursor->row());
    out.close();
    const int fd = ::open(csv.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
  });
  const Measured oneByOne = measure([&] {
    auto src = jet::Database::open(source, true);
    auto dest = createTable(target);
    jet::Table& t = dest->table(kItemTracking);
    auto cursor = src->table(kItemTracking).scan();
    while (cursor->next()) t.insert(cursor->row());
    dest->flush();
  });
  const Measured copied = measure([&] {
    createTable(target).reset();
    auto db = jet::Database::open(source);
    jet::sql::Executor executor(*db);
    executor.execute("INSERT INTO " + std::string(kItemTracking) + " IN '" + target + "' SELECT * FROM " + kItemTracking, {},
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
