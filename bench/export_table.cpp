// Export benchmark: `bramlo-db export` against mdb-export on the same
// generated table, in the same run.
//
// usage: bench_export_table BRAMLO_DB WORK_DIR [ROWS]
// Writes (once) WORK_DIR/export-ROWS.mdb and a tenth-size companion with our
// own writer, exports each with both tools (stdout to a file), checks both
// print every row, and prints the best wall time of three runs, the ratio,
// and each tool's peak memory on both sizes: flat peak memory across the two
// sizes means the export streams.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "jet/database.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTable = "OrderLines";

// Builds the file under a ".part" name and renames it only once it is flushed and closed, so an
// existing file at `path` is always complete; an interrupted run leaves only the partial file,
// which the next run discards and rebuilds.
void generate(const fs::path& path, uint32_t rows) {
  if (fs::exists(path)) return;
  const fs::path partial = path.string() + ".part";
  fs::remove(partial);
  {
    auto db = jet::Database::create(partial.string(), jet::Format::Jet4);
    using jet::ColumnType;
    using bench::column;
    std::vector<jet::ColumnDef> columns = {
        column("LineID", ColumnType::Long),      column("Item", ColumnType::Text, 50),
        column("Customer", ColumnType::Text, 30), column("Quantity", ColumnType::Integer),
        column("Price", ColumnType::Currency),   column("Weight", ColumnType::Double),
        column("Ordered", ColumnType::DateTime), column("Shipped", ColumnType::Boolean),
        column("Note", ColumnType::Text, 100)};
    jet::Table& table = db->createTable(kTable, columns);
    static const char* const kWords[] = {"bolt", "washer", "hinge", "bracket", "flange", "gasket", "spindle", "rivet"};
    // Rows are inserted one at a time; every value follows from i, e.g. i = 9 gives Item "washer
    // 9-washer" and Customer "CUST100009", so each run writes the same file.
    for (uint32_t i = 0; i < rows; ++i) {
      jet::Row row = {
          jet::Value::longInt(static_cast<int32_t>(i + 1)),
          jet::Value::text(std::string(kWords[i % 8]) + " " + std::to_string(i % 9973) + "-" + kWords[(i / 8) % 8]),
          jet::Value::text("CUST" + std::to_string(100000 + i % 4801)),
          jet::Value::integer(static_cast<int16_t>(i % 500)),
          jet::Value::currency({static_cast<int64_t>(i % 100000) * 137}),
          jet::Value::dbl(0.25 + (i % 1000) / 7.0),
          jet::Value::dateTime({40000.0 + (i % 3650) + (i % 86400) / 86400.0}),
          jet::Value::boolean(i % 3 == 0),
          i % 5 == 0 ? jet::Value::null() : jet::Value::text("deliver to \"dock " + std::to_string(i % 17) + "\", rear gate"),
      };
      table.insert(row);
    }
    db->flush();
  }
  fs::rename(partial, path);
}

// One tool run: wall seconds, the child's peak resident size as wait4 reports it, and the number
// of lines it printed.
struct Run {
  double seconds = 0;
  long peakKb = 0;
  size_t lines = 0;
};

// Forks, points the child's stdout at `output`, and execs the tool; wait4 gives this child's own
// resource usage. Wall time includes the fork and exec. Any failure ends the whole benchmark, and
// the lines of the finished output are then counted.
Run runTool(const std::vector<std::string>& argv, const fs::path& output) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the stdio flush and exit handlers the child
    // inherited from this process.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << argv[0] << " failed with status " << status << '\n';
    std::exit(1);
  }
  std::ifstream in(output, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) ++run.lines;
  return run;
}

// Keeps the fastest time but the largest peak memory over the rounds; the line count comes from
// the first run.
Run best(const std::vector<std::string>& argv, const fs::path& output, int rounds) {
  Run result = runTool(argv, output);
  for (int i = 1; i < rounds; ++i) {
    Run next = runTool(argv, output);
    if (next.seconds < result.seconds) result.seconds = next.seconds;
    result.peakKb = std::max(result.peakKb, next.peakKb);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_export_table BRAMLO_DB WORK_DIR [ROWS]\n";
    return 2;
  }
  // Made absolute so that a bare name names a file here rather than being searched on PATH by
  // execvp.
  const std::string tool = fs::absolute(argv[1]).string();
  const fs::path work = argv[2];
  const uint32_t rows = argc > 3 ? static_cast<uint32_t>(std::stoul(argv[3])) : 1000000;
  fs::create_directories(work);
  const fs::path big = work / ("export-" + std::to_string(rows) + ".mdb");
  // The companion has a tenth of the rows, e.g. 1000000 gives export-100000.mdb.
  const fs::path small = work / ("export-" + std::to_string(rows / 10) + ".mdb");
  std::cout << "generating " << rows << " and " << rows / 10 << " rows with our writer (once)..." << std::endl;
  generate(big, rows);
  generate(small, rows / 10);

  const fs::path out = work / "export.csv";
  // The small file is run once, only for its peak memory.
  Run oursSmall = best({tool, "export", small.string(), kTable}, out, 1);
  Run theirsSmall = best({"mdb-export", small.string(), kTable}, out, 1);
  Run ours = best({tool, "export", big.string(), kTable}, out, 3);
  Run theirs = best({"mdb-export", big.string(), kTable}, out, 3);
  fs::remove(out);
  // One header line plus one line per row: 1000000 rows must give 1000001 lines. Only the large
  // export is checked.
  if (ours.lines != rows + 1 || theirs.lines != rows + 1) {
    std::cerr << "line counts differ from " << rows + 1 << ": bramlo-db " << ours.lines << ", mdb-export "
              << theirs.lines << '\n';
    return 1;
  }
  std::printf("export of %u rows (%.1f MB file), best of 3\n", rows, fs::file_size(big) / 1048576.0);
  std::printf("  bramlo-db export  %8.3f s   peak %7ld KB (%u rows: %ld KB)\n", ours.seconds, ours.peakKb, rows / 10,
              oursSmall.peakKb);
  std::printf("  mdb-export        %8.3f s   peak %7ld KB (%u rows: %ld KB)\n", theirs.seconds, theirs.peakKb,
              rows / 10, theirsSmall.peakKb);
  // Above 1 means bramlo-db was faster.
  std::printf("  ratio (mdb-export / bramlo-db): %.2fx\n", theirs.seconds / ours.seconds);
  return 0;
}
