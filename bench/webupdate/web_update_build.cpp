// Web update build benchmark: the whole build (empty, copy items with a
// vendor look-up each, customers, the small tables, compaction, check and
// rename) over a generated distributor database, against what
// `bramlo-db export` of inventory and customer plus `bramlo-db compact` of
// the finished file do (the same engine calls, in this process), in the
// same run. Each is run ROUNDS times (the build each time from the same
// empty web file) and the fastest round counts, so that a machine busy with
// other work skews the ratio less. Prints both times, their ratio, the
// steps of the fastest build and the peak resident memory.
//
// usage: bench_web_update_build WORK_DIR [ITEMS] [CUSTOMERS] [jet3|jet4] [ROUNDS]
// The goal is a ratio of 3 or less.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "demo_schema.h"
#include "jet/csv_export.h"
#include "jet/dao.h"
#include "webupdate/web_builder.h"

namespace {

namespace fs = std::filesystem;
using jet::Value;
using jet::dao::DBEngine;
using Clock = std::chrono::steady_clock;

// kCategories and kVendorsPerCategory together size the Vendor table at 12 × 20 = 240 rows,
// numbered 500 to 739, and fix which block of 20 vendors serves each category.
constexpr int kCategories = 12;
constexpr int kVendorsPerCategory = 20;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds the source file the web build reads: the distributor tables from their demo layouts, one
// Distributor row, categories, five price classes, 240 vendors, then one Inventory row per item
// and one Customer and one Cust_Order row per customer.
void makeDistributor(const std::string& path, jet::Format format, int items, int customers) {
  auto db = DBEngine::CreateDatabase(path, format);
  for (const demo::TableLayout& t : demo::distributorTables()) db->AppendTableDef(demo::tableDef(t));
  db->Execute("INSERT INTO Distributor VALUES ('Hudson Wholesale', '1200 Industrial Pkwy', NULL, "
              "'Albany', 'NY', '12205', '5185550142', '518-555-0143')");
  // The loop includes kCategories, so 13 categories exist (0 to 12), while items below only ever
  // get categories 1 to 12.
  for (int c = 0; c <= kCategories; ++c) {
    db->Execute("INSERT INTO Sales_Categories VALUES (?, ?)",
                {Value::integer(static_cast<int16_t>(c)), Value::text("Category " + std::to_string(c))});
  }
  for (int p = 1; p <= 5; ++p) {
    db->Execute("INSERT INTO Price_Classes VALUES (?, ?)",
                {Value::integer(static_cast<int16_t>(p)), Value::text("Class " + std::to_string(p))});
  }
  for (int v = 0; v < kCategories * kVendorsPerCategory; ++v) {
    db->Execute("INSERT INTO Vendor VALUES (?, ?)",
                {Value::longInt(500 + v), Value::text("Vendor number " + std::to_string(v))});
  }
  // Items take these six section2 values in turn, by i % 6.
  const char* const sections[] = {"", "V", "IM", "m v", "A", "VIMA"};
  for (int i = 0; i < items; ++i) {
    const int category = 1 + i % kCategories;
    // Each item's vendor comes from its own category's block: item 25 has category 1 + 25 % 12 =
    // 2, so vendor 500 + 1 × 20 + (25 / 12) % 20 = 522.
    const int vendor = 500 + (category - 1) * kVendorsPerCategory + (i / kCategories) % kVendorsPerCategory;
    db->Execute(
        "INSERT INTO Inventory (item_number, upc_number, sales_category, price_class, "
        "price_subclass, Description, Pack, Size, Price1, Retail1, Primary_Vendor, "
        "Inventory_Onhand, Item_Message, AltDesc, Vendor_ItemNumberAlpha, section2, breakable, "
        "shortorderform, i_inactive, headingFlag) "
        "VALUES (?, ?, ?, 1, 0, ?, 12, '1 LB', 1.25, 1.75, ?, 10, 'Order by Thursday', ?, ?, ?, "
        "?, ?, false, false)",
        {Value::longInt(100000 + i), Value::dbl(71234500000.0 + i),
         Value::integer(static_cast<int16_t>(category)),
         Value::text("Item description " + std::to_string(i * 7919 % items)),
         Value::longInt(vendor), Value::text("Alternate " + std::to_string(i)),
         Value::text("VN-" + std::to_string(i)), Value::text(sections[i % 6]),
         Value::boolean(i % 3 == 0), Value::boolean(i % 4 != 0)});
  }
  // Every tenth customer (c % 10 == 0) is stored with a null password; the rest get "pw" plus
  // their number.
  for (int c = 0; c < customers; ++c) {
    db->Execute(
        "INSERT INTO Customer (c_number, c_name, c_coname, c_address, c_city, c_state, c_zip, "
        "c_password) VALUES (?, ?, 'Owner', '1 Main St', 'Albany', 'NY', '12205', ?)",
        {Value::longInt(1000 + c), Value::text("Customer " + std::to_string(c)),
         c % 10 == 0 ? Value::null() : Value::text("pw" + std::to_string(c))});
  }
  // One order per customer, for item 100000 + (o × 7) % items, which always lies within the
  // generated item numbers 100000 to 100000 + items − 1.
  for (int o = 0; o < customers; ++o) {
    db->Execute("INSERT INTO Cust_Order VALUES (?, ?, 2, 'C')",
                {Value::longInt(1000 + o), Value::longInt(100000 + o * 7 % items)});
  }
  db->Close();
}

// Creates the empty web file: the web update tables plus Options_Other and Cust_Order. main copies
// it over the web database before each round, so every build starts from the same empty file.
void makeWebFile(const std::string& path, jet::Format format) {
  auto db = DBEngine::CreateDatabase(path, format);
  for (const demo::TableLayout& t : demo::webUpdateTables()) db->AppendTableDef(demo::tableDef(t));
  db->Execute("CREATE TABLE Options_Other (ID_Number LONG, Description TEXT(30), Option_Value TEXT(100))");
  db->Execute("CREATE TABLE Cust_Order (C_Number LONG, Item_Number LONG, Qty DOUBLE, Delivery_Code TEXT(1))");
  db->Close();
}

// Keeps the time each step took, to show where a slow build spends it.
class StepTimes : public webupdate::BuildProgress {
 public:
  // A step's time stays 0 while it runs; starting the next step first closes the previous one.
  void step(const std::string& caption) override {
    finish();
    steps_.push_back({caption, 0});
    start_ = Clock::now();
  }
  // Only step captions are timed; counters and row counts are ignored.
  void showCounter() override {}
  void rowsRead(int64_t) override {}
  // Fills in the time only while the last step is still open, so a second call leaves it
  // unchanged.
  void finish() {
    if (!steps_.empty() && steps_.back().second == 0) steps_.back().second = secondsSince(start_);
  }
  void print() const {
    for (const auto& [caption, seconds] : steps_) std::printf("  %-30s %.3f s\n", caption.c_str(), seconds);
  }

 private:
  std::vector<std::pair<std::string, double>> steps_;
  Clock::time_point start_;
};

// ru_maxrss is the highest resident size the process has reached so far and never falls, so later
// readings include every earlier peak.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_DIR [ITEMS] [CUSTOMERS] [jet3|jet4] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const fs::path work = argv[1];
  const int items = argc > 2 ? std::stoi(argv[2]) : 50000;
  const int customers = argc > 3 ? std::stoi(argv[3]) : 5000;
  // Only the exact word "jet4" selects Jet4; any other fourth argument gives Jet3.
  const jet::Format format =
      argc > 4 && std::string(argv[4]) == "jet4" ? jet::Format::Jet4 : jet::Format::Jet3;
  // At least one round is run, even if ROUNDS is zero or negative.
  const int rounds = argc > 5 ? std::max(1, std::stoi(argv[5])) : 5;
  fs::create_directories(work);
  // The trailing slash matters because file paths below are made by appending names to this
  // string.
  const std::string folder = work.string() + "/";
  const webupdate::WebBuildFiles files = webupdate::WebBuildFiles::in(folder);
  try {
    // Files left by an earlier run in the same folder are removed before the distributor file is
    // generated again.
    fs::remove(files.databasePath);
    fs::remove(files.webDatabasePath);
    makeDistributor(files.databasePath, format, items, customers);
    const std::string emptyWebFile = folder + "web-empty.mdb";
    fs::remove(emptyWebFile);
    makeWebFile(emptyWebFile, format);
    // Taken before any build, so the two memory figures printed at the end separate generation
    // from building.
    const long generatedPeak = peakKilobytes();

    webupdate::ContentOptions options;
    // All four content options are on, all categories are chosen and webItemsOnly is off, so the
    // build copies every item.
    options.itemMessageOption = options.altDescOption = options.vendorDescOption =
        options.vendorItemNumberOption = true;
    webupdate::WebChoices choices;
    choices.categories.fill(true);
    choices.webItemsOnly = false;
    // The first round also pays for the memory the process takes from the
    // system; later rounds reuse it.
    double firstBuild = 0, build = 0;
    long buildPeak = 0;
    StepTimes fastest;
    std::string report;
    for (int round = 0; round < rounds; ++round) {
      // overwrite_existing is needed because the previous round left its built file at this path.
      fs::copy_file(emptyWebFile, files.webDatabasePath, fs::copy_options::overwrite_existing);
      StepTimes progress;
      const auto buildStart = Clock::now();
      report = webupdate::createUpdateDatabaseFile(files, options, choices, progress);
      const double seconds = secondsSince(buildStart);
      // Closes the last step, which no further step() call would close.
      progress.finish();
      if (round == 0) {
        firstBuild = seconds;
        buildPeak = peakKilobytes();
      }
      // Round 0 sets the fastest time; a later round replaces it only when quicker, and its step
      // times are kept to print.
      if (round == 0 || seconds < build) {
        build = seconds;
        fastest = progress;
      }
    }
    fastest.print();

    double firstReference = 0, reference = 0;
    for (int round = 0; round < rounds; ++round) {
      const auto referenceStart = Clock::now();
      {
        auto db = jet::Database::open(files.databasePath, true);
        for (const char* table : {"inventory", "customer"}) {
          std::ofstream out(folder + table + ".csv", std::ios::trunc);
          jet::exportCsv(db->table(table), out);
        }
      }
      const std::string compacted = folder + "reference-compact.mdb";
      fs::remove(compacted);
      // Compacts the web database as the last build round left it.
      jet::Database::compact(files.webDatabasePath, compacted);
      const double seconds = secondsSince(referenceStart);
      if (round == 0) firstReference = seconds;
      if (round == 0 || seconds < reference) reference = seconds;
    }

    std::printf("items %d, customers %d, %s, fastest of %d rounds\n", items, customers,
                format == jet::Format::Jet3 ? "Jet3" : "Jet4", rounds);
    // report is the one from the last build round; a non-empty report is flagged as dropped rows.
    std::printf("web update build:                 %.3f s%s\n", build,
                report.empty() ? "" : " (rows dropped!)");
    std::printf("export inventory, customer + compact: %.3f s\n", reference);
    // Both figures are the fastest rounds: a build of 6.0 s against a reference of 2.5 s prints
    // 2.40, within the goal.
    std::printf("ratio: %.2f (goal 3 or less)\n", build / reference);
    std::printf("first round: build %.3f s, reference %.3f s, ratio %.2f\n", firstBuild, firstReference,
                firstBuild / firstReference);
    std::printf("peak resident memory: %ld KB after generating, %ld KB after the first build\n",
                generatedPeak, buildPeak);
    return 0;
  } catch (const jet::Error& e) {
    // A database error prints its number and description, and main returns 1.
    std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().c_str());
  }
  return 1;
}
