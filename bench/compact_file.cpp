// Compacting a database file, against copying it: `cp` of the same file
// followed by a sync of the copy, so that both are measured to the disk.
// The source resembles the distributor's order history: a 12-column table
// of mixed types (numbers, dates, currency, text, a Yes/No column) with an
// index on two columns and one on a text column, rows added in bulk until
// the file holds about SIZE_MB megabytes, then every twentieth row deleted so
// that compaction has gaps to close.
//
// Each step runs in a child process of its own, so that its peak memory and
// CPU time are its own; wall time above CPU time is time spent waiting
// (mostly for the disk). Compaction and copy alternate three times; every
// ratio is printed, then the best and the median.
//
//   bench_compact_file [SIZE_MB] [DIR]     defaults: 200 MB, /tmp
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "item_tracking.h"
#include "jet/check.h"
#include "jet/database.h"

namespace {

using bench::Clock;
using bench::measure;
using bench::Measured;
using bench::seconds;

constexpr int kRuns = 3;

void buildSource(const std::string& path, double sizeMb) {
  auto db = jet::Database::create(path, jet::Format::Jet4);
  bench::createItemTracking(*db);
  jet::Table& table = db->table(bench::kItemTracking);
  // About 130 bytes per row with both indexes' entries (260 MB for the
  // distributor's 2,000,000 rows).
  const int rows = static_cast<int>(sizeMb * 1048576 / 130);
  auto bulk = table.insertMany();
  for (int i = 0; i < rows; ++i) bulk->add(bench::itemTrackingRow(i));
  bulk->finish();
  db->flush();

  std::vector<jet::RowId> doomed;
  int n = 0;
  for (auto cursor = table.scan(); cursor->next(); ++n)
    if (n % 20 == 0) doomed.push_back(cursor->rowId());
  for (const jet::RowId& row : doomed) table.remove(row);
  db->flush();
}

void print(const char* what, const Measured& m) {
  std::printf("  %-22s %7.2f s wall %7.2f s CPU   peak %8ld KB\n", what, m.wall, m.cpu, m.peakKb);
  std::fflush(stdout);
}

// cp, then the copy synced to the disk as compaction syncs its new file.
void copyAndSync(const std::string& from, const std::string& to) {
  const std::string command = "cp '" + from + "' '" + to + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cp failed");
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot sync the copy");
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const double sizeMb = argc > 1 ? std::stod(argv[1]) : 200;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const std::string source = (dir / "bench_compact_source.mdb").string();
  const std::string compacted = (dir / "bench_compact_result.mdb").string();
  const std::string copied = (dir / "bench_compact_copy.mdb").string();
  const auto removeAll = [&] {
    for (const std::string& f : {source, compacted, copied}) std::filesystem::remove(f);
  };
  removeAll();

  print("build the source", measure([&] { buildSource(source, sizeMb); }));
  std::printf("source: %.1f MB\n", std::filesystem::file_size(source) / 1048576.0);

  std::vector<double> ratios;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove(compacted);
    std::filesystem::remove(copied);
    const Measured compact = measure([&] { jet::Database::compact(source, compacted); });
    print("compact", compact);
    const Measured copy = measure([&] { copyAndSync(source, copied); });
    print("cp + sync", copy);
    ratios.push_back(compact.wall / copy.wall);
    std::printf("  ratio compact/(cp + sync): %.2f\n", ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("compacted: %.1f MB\nratio best %.2f, median %.2f (goal: within 3)\n",
              std::filesystem::file_size(compacted) / 1048576.0, ratios.front(), ratios[ratios.size() / 2]);

  const auto start = Clock::now();
  const std::vector<std::string> problems = jet::checkDatabase(compacted);
  std::printf("check of the compacted file: %.2f s, %zu problems\n", seconds(start), problems.size());
  for (const std::string& problem : problems) std::printf("  %s\n", problem.c_str());
  removeAll();
  return problems.empty() ? 0 : 1;
}
