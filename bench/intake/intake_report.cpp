// Order report benchmark: the report pass over 2,000 salesperson order files
// of 50 orders each (a customer look-up per order, a salesperson look-up
// per file), against reading the same bytes with a plain loop, in the same
// run. Prints both times and their ratio.
// Usage: bench_intake_report [FILES] [ORDERS_PER_FILE] [ROUNDS]
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "intake/order_report.h"
#include "distributor.h"
#include "jet/dao.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// These counts size the distributor database and the generated file names. Every sender and
// customer number the files use therefore has a row to find.
constexpr int kSalespersons = 50;
constexpr int kCustomers = 5000;
constexpr int kLinesPerOrder = 5;

// Returns the total bytes written.
size_t makeOrderFiles(const fs::path& folder, int files, int ordersPerFile) {
  size_t total = 0;
  char name[64];
  for (int f = 0; f < files; ++f) {
    // The first field is the salesperson number, and the last field makes each name unique. For
    // example, f = 123 gives salesperson 123 % 50 + 1 = 24.
    std::snprintf(name, sizeof name, "%06d_0_20120414_%06d.rmt", f % kSalespersons + 1, f);
    std::string content;
    for (int o = 0; o < ordersPerFile; ++o) {
      // Customers cycle through 1..kCustomers. For example, f = 3, ordersPerFile = 50 and o = 7
      // give 157 % 5000 + 1 = 158.
      const int customer = (f * ordersPerFile + o) % kCustomers + 1;
      char line[96];
      std::snprintf(line, sizeof line, "H%d~A~Deliver before noon, back door\r\n", customer);
      content += line;
      for (int l = 0; l < kLinesPerOrder; ++l) {
        // Each item line holds an item number and a line number. For example, l = 2 and o = 7 give
        // "I10081|3|EA".
        std::snprintf(line, sizeof line, "\"I%d|%d|EA\"\r\n", 10000 + l * 37 + o, l + 1);
        content += line;
      }
    }
    // The temporary stream is flushed and closed at the end of this statement, before the next
    // file is written.
    std::ofstream(folder / name, std::ios::binary) << content;
    total += content.size();
  }
  return total;
}

// The reference: every order file read whole and its bytes walked once.
size_t plainRead(const fs::path& folder) {
  size_t separators = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary | std::ios::ate);
    // Because the stream is opened at its end, tellg gives the file size, which sizes the buffer
    // before seeking back to the start.
    std::string bytes(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The count gives the walk a result that is printed, so the loop over the bytes does real
    // work.
    for (char c : bytes) separators += (c == ',' || c == '\n');
  }
  return separators;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int ordersPerFile = argc > 2 ? std::atoi(argv[2]) : 50;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

  // mkdtemp rewrites the trailing XXXXXX in place, which is why it needs a writable std::string
  // buffer.
  std::string pattern = (fs::temp_directory_path() / "bramlo-intake-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  fs::create_directories(root / "download");
  const std::string databasePath = (root / "mervod.mdb").string();
  bench::makeDistributor(databasePath, jet::Format::Jet3, kSalespersons, kCustomers);
  const size_t bytes = makeOrderFiles(root / "download", files, ordersPerFile);
  const std::string downloadPath = (root / "download").string() + "/";

  double best = 0, bestPlain = 0;
  size_t reportSize = 0, separators = 0;
  // Each round times the plain read first and then the report pass. Each best time is kept
  // separately, and round 0 seeds both.
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    separators = plainRead(root / "download");
    const double plain = seconds(Clock::now() - t0);

    QString report;
    t0 = Clock::now();
    // Each round constructs a new OrderReport and writes into a fresh QString, so earlier rounds
    // leave no report text behind.
    intake::OrderReport(downloadPath, databasePath, report).checkFiles();
    const double pass = seconds(Clock::now() - t0);
    reportSize = static_cast<size_t>(report.size());

    if (r == 0 || pass < best) best = pass;
    if (r == 0 || plain < bestPlain) bestPlain = plain;
  }
  fs::remove_all(root);

  // There is one customer look-up per order and one salesperson look-up per file. With the
  // defaults that is 2000 × 51 = 102000 look-ups, and 50 + 5000 = 5050 of them are distinct.
  std::printf("order files: %d x %d orders, %.1f MB; %d sender and customer look-ups, %d distinct\n",
              files, ordersPerFile, bytes / 1e6, files * (ordersPerFile + 1),
              std::min(files, kSalespersons) + std::min(files * ordersPerFile, kCustomers));
  std::printf("plain read:  %.4f s (%zu separators)\n", bestPlain, separators);
  std::printf("report pass: %.4f s (%zu characters of report)\n", best, reportSize);
  std::printf("ratio report/plain: %.1fx (goal: within 5x)\n", best / bestPlain);
  return 0;
}
