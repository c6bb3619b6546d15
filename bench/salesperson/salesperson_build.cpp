// The salesperson update build against compacting the distributor database
// it reads, in the same run.
//
// Generates a distributor database with 5,000 customers (ten salespersons,
// a tenth of the customers each), 50,000 items and ROWS invoice lines over
// three years, indexed as the distributor's database is (Customer and
// Inventory by number, Item_Tracking by customer and invoice date and by
// item), and a working file with the same indexes. Then times, in each of
// three rounds:
//   reference  compacting mervod.mdb into a new file;
//   (a)        the all-salespersons build with all history (goal: within 2x
//              the reference);
//   (b)        the build for one salesperson with the last 60 days (goal:
//              under a quarter of (a)).
// The ratios are those of the fastest round of each: on a machine shared
// with other work, a single run swings with the load.
//
//   bench_salesperson_build [ROWS] [DIR]     defaults: 2000000 rows, /tmp
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "demo_schema.h"
#include "table_layout.h"
#include "jet/dao.h"
#include "salesperson/salesperson_build.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds;
using jet::Value;
using jet::dao::DBEngine;

constexpr int kCustomers = 5000;
constexpr int kSalespersons = 10;
constexpr int kItems = 50000;
constexpr double kLastDay = 45473;  // 2024-06-30 as days since 1899-12-30
// Invoice dates fall between kLastDay − 1095 and kLastDay.
constexpr double kHistoryDays = 3 * 365;

constexpr int kRounds = 3;

// Prints how long each step of the build took.
class StepTimes : public salesperson::BuildProgress {
 public:
  // Prints the previous step with its time once the next step begins, so the first call prints
  // nothing. The same object serves every build. Skipping "Process complete." keeps the first step
  // of the next build from reporting that caption with the time spent between builds.
  void step(const std::string& caption) override {
    if (!caption_.empty() && caption_ != "Process complete.") std::cout << "    " << caption_ << " " << seconds(since_) << " s\n";
    caption_ = caption;
    since_ = Clock::now();
  }
  void rowsCopied(int64_t) override {}

 private:
  std::string caption_;
  Clock::time_point since_;
};

// Scales by 10000 and truncates. For example, 25 becomes 250000, and 12.345678 becomes 123456.
Value money(double amount) { return Value::currency({static_cast<int64_t>(amount * 10000)}); }

// The distributor's indexes: the key columns, and Item_Tracking by customer
// and invoice date (what the per-customer copies look up) and by item.
void addIndexes(jet::dao::Database& db) {
  // Both unique indexes are named PrimaryKey, one on Customer and one on Inventory.
  db.Execute("CREATE UNIQUE INDEX PrimaryKey ON Customer (c_number)");
  db.Execute("CREATE UNIQUE INDEX PrimaryKey ON Inventory (item_number)");
  db.Execute("CREATE INDEX c_number ON Item_Tracking (c_number, invoice_date)");
  db.Execute("CREATE INDEX item_number ON Item_Tracking (item_number)");
}

// The fixed seed makes the generated database identical from run to run for the same row count.
// Row values are positional, in the order of each table's columns.
void generateDistributor(const std::string& path, int trackingRows) {
  auto db = demo::createDatabase(path, jet::Format::Jet4, demo::distributorTables());
  jet::Database& engine = db->engine();
  std::mt19937 random(1997);
  // Both ends are inclusive, so pick(0, 90000) can return 0 or 90000.
  const auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };

  jet::Table& customers = engine.table("Customer");
  // Customers are numbered 10000..14999. Salesperson 1 + c % 10 gives each of the ten salespersons
  // a tenth of the customers.
  for (int c = 0; c < kCustomers; ++c) {
    customers.insert({Value::longInt(10000 + c), Value::text("Customer " + std::to_string(c)),
                      Value::text("Owner"), Value::text(std::to_string(c) + " Main St"), Value::text("Albany"),
                      Value::text("NY"), Value::text("12205"), Value::text("pw"),
                      Value::longInt(1 + c % kSalespersons), Value::boolean(c % 50 == 0),
                      Value::text("5185550100"), money(25), money(pick(0, 90000) / 100.0)});
  }
  jet::Table& items = engine.table("Inventory");
  for (int i = 0; i < kItems; ++i) {
    const double price = pick(99, 4999) / 100.0;
    items.insert({Value::longInt(100000 + i), Value::dbl(71234500000.0 + i), Value::dbl(0), Value::null(),
                  Value::integer(static_cast<int16_t>(1 + i % 12)), Value::integer(static_cast<int16_t>(1 + i % 5)),
                  Value::integer(0), Value::text("Item description " + std::to_string(i)),
                  Value::longInt(12), Value::text("1 LB"), money(price), money(price * 1.4),
                  Value::longInt(500 + i % 20), Value::dbl(pick(0, 400)), Value::null(), Value::null(),
                  Value::text("VN-" + std::to_string(i)), Value::text("A"), Value::boolean(false),
                  Value::longInt(12), Value::null(), Value::boolean(true), Value::boolean(i % 40 == 0),
                  Value::boolean(false), Value::null(), money(price * 0.7)});
  }
  jet::Table& tracking = engine.table("Item_Tracking");
  // Customer, item and age are drawn at random. The invoice number 500000 + r / 8 groups eight
  // consecutive lines into one invoice.
  for (int r = 0; r < trackingRows; ++r) {
    const double price = pick(99, 4999) / 100.0;
    tracking.insert({Value::longInt(10000 + pick(0, kCustomers - 1)), Value::null(),
                     Value::longInt(100000 + pick(0, kItems - 1)), Value::dbl(pick(1, 12)), Value::dbl(pick(1, 12)),
                     Value::dateTime({kLastDay - pick(0, static_cast<int>(kHistoryDays))}),
                     Value::longInt(500000 + r / 8), Value::text("C"), Value::boolean(false), money(price),
                     Value::integer(1), money(price * 0.7)});
  }
  // Every third customer gets one row in each Cust_ table: c = 0, 3, …, 4998, which is 1667
  // customers.
  for (int c = 0; c < kCustomers; c += 3) {
    engine.table("Cust_Authorized").insert({Value::longInt(10000 + c), Value::longInt(100000 + c)});
    engine.table("Cust_Pricing").insert({Value::longInt(10000 + c), Value::longInt(100000 + c), money(2.5)});
    engine.table("Cust_ShipTo").insert({Value::longInt(10000 + c), Value::text("Dock"), Value::text("1 Rd"),
                                        Value::text("Troy")});
    engine.table("Cust_Receivables").insert({Value::longInt(10000 + c), Value::longInt(c),
                                             Value::dateTime({kLastDay - 10}), money(80)});
    engine.table("Cust_Sales_History").insert({Value::longInt(10000 + c), Value::text("2024-05"), money(300)});
  }
  for (int s = 1; s <= kSalespersons; ++s) {
    engine.table("Salesman").insert({Value::longInt(s), Value::text("Rep " + std::to_string(s))});
  }
  // The range is inclusive, so 131 option rows are written.
  for (int id = 1000; id <= 1130; ++id) {
    engine.table("Options_Other").insert({Value::longInt(id), Value::text("option"), Value::text("Y")});
  }
  engine.table("Distributor").insert({Value::text("Hudson Foods"), Value::null(), Value::null(), Value::null(),
                                      Value::null(), Value::null(), Value::null(), Value::null()});
  // The indexes are created only after all rows are loaded, so none of the inserts above has to
  // maintain them.
  addIndexes(*db);
  db->Close();
}

// Whether two files hold the same bytes.
bool sameBytes(const std::string& a, const std::string& b) {
  // Files of different sizes are rejected before any bytes are read.
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
  // Compares the files in 1 MiB chunks. Comparing gcount covers the last partial chunk, and the
  // loop ends once both streams hit end of file.
  while (inA && inB) {
    inA.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
    inB.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
    if (inA.gcount() != inB.gcount() ||
        !std::equal(bufferA.begin(), bufferA.begin() + inA.gcount(), bufferB.begin()))
      return false;
  }
  return true;
}

long peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::stoi(argv[1]) : 2000000;
  // A dedicated subfolder is wiped before the run and again at the end, so files from an earlier
  // run cannot affect the timings.
  const fs::path dir = fs::path(argc > 2 ? argv[2] : "/tmp") / "bench_salesperson_build";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string server = dir.string() + "/";
  try {
    auto start = Clock::now();
    generateDistributor(server + "mervod.mdb", rows);
    {
      // The working file gets the salesperson tables and the same indexes before any build runs.
      auto work = demo::createDatabase(server + salesperson::kWorkFileName, jet::Format::Jet4,
                                       demo::salespersonUpdateTables());
      addIndexes(*work);
      work->Close();
    }
    std::cout << "generated " << rows << " invoice lines in " << seconds(start) << " s ("
              << fs::file_size(server + "mervod.mdb") / 1048576.0 << " MB)\n";

    // The previous compacted file is removed before timing starts, so every round compacts into a
    // new file.
    const auto timeReference = [&server] {
      fs::remove(server + "compacted.mdb");
      const auto begin = Clock::now();
      DBEngine::CompactDatabase(server + "mervod.mdb", server + "compacted.mdb");
      return seconds(begin);
    };

    StepTimes progress;
    salesperson::BuildChoices choices;
    choices.serverPath = server;
    choices.databasePath = server + "mervod.mdb";
    choices.sinceDate = jet::DateTime{kLastDay - 60};
    // Every call sets both fields of the shared choices, so no setting from an earlier call
    // carries over.
    const auto timeBuild = [&](int position, bool allHistory) {
      choices.salesmanNumber = position;
      choices.includeAllHistory = allHistory;
      const auto begin = Clock::now();
      const salesperson::BuildResult result = salesperson::createSalespersonFile(choices, progress);
      const double elapsed = seconds(begin);
      if (result.outcome != salesperson::BuildResult::Outcome::Complete) {
        throw std::runtime_error("build failed: " + result.failedStep + " " + result.errorDescription);
      }
      // Both the numbered file and the working file must hold the same bytes after a build.
      // Otherwise the run stops with an error.
      if (!sameBytes(server + salesperson::numberedFileName(position), server + salesperson::kWorkFileName)) {
        throw std::runtime_error("the numbered file differs from the working file");
      }
      std::cout << "  customers " << result.totalCustomers << ", items " << result.totalItems << ", file "
                << fs::file_size(server + salesperson::numberedFileName(position)) / 1048576.0 << " MB, "
                << elapsed << " s\n";
      return elapsed;
    };
    // The large initial values make the first round's times the minimum.
    double reference = 1e9, all = 1e9, one = 1e9;
    for (int round = 1; round <= kRounds; ++round) {
      std::cout << "round " << round << "\n";
      const double r = timeReference();
      std::cout << "  compact mervod.mdb (reference): " << r << " s\n";
      reference = std::min(reference, r);
      // Build (a) uses salesperson 0 with all history, and build (b) uses salesperson 1 with
      // includeAllHistory off.
      all = std::min(all, timeBuild(0, true));
      one = std::min(one, timeBuild(1, false));
      if (round == 1) std::cout << "  peak memory after the first round: " << peakMegabytes() << " MB\n";
    }

    // Both ratios use the fastest time of each measurement across the rounds.
    std::cout << "fastest of " << kRounds << " rounds:\n"
              << "compact mervod.mdb (reference): " << reference << " s\n"
              << "(a) all salespersons, all history: " << all << " s\n"
              << "(b) one salesperson, 60 days: " << one << " s\n"
              << "ratio (a)/reference: " << all / reference << " (goal: within 2)\n"
              << "ratio (b)/(a): " << one / all << " (goal: under 0.25)\n"
              << "peak memory over all rounds: " << peakMegabytes() << " MB\n";
  } catch (const jet::Error& e) {
    // The output folder is removed before the error exit, just as on success.
    std::cerr << "error " << e.number() << ": " << e.description() << "\n";
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
