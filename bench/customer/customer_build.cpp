// Customer update build benchmark: a build over generated distributor data
// against the reference of the same run, an export of the two source tables
// it reads (inventory, Inventory_UPC_Alias, as `bramlo-db export` prints
// them) plus a compaction of the finished file (as `bramlo-db compact`).
//
// usage: bench_customer_build WORK_DIR [ITEMS ...]
// For each item count (default 10000 50000) it writes a distributor
// database with that many items and twice as many alias rows, builds
// custUpdate.mdb five times, each build followed by the reference, and
// prints the fastest build, the fastest reference, their ratio, and the
// build time per UPC check. A second part times UPC checks
// alone against the finished look-up table of each size: the cost per check
// must stay flat as the table grows. Run it under /usr/bin/time -v for the
// peak memory.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "customer/customer_build.h"
#include "jet/csv_export.h"
#include "jet/dao.h"

namespace {

namespace fs = std::filesystem;
using bench::column;
using jet::ColumnType;
using jet::Value;

// Processor time of this process, in seconds: on a machine shared with
// other work the wall clock also counts the waits for a processor.
double processorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Builds timed for the ratio.
constexpr int kRounds = 5;

// The processor time each step of the build took, printed when `print`.
class StepTimes : public customer::BuildProgress {
 public:
  explicit StepTimes(bool print) : print_(print) {}
  void step(const std::string& caption) override {
    close();
    caption_ = caption;
    start_ = processorSeconds();
  }
  void count(int64_t) override {}
  void close() {
    if (print_ && !caption_.empty()) std::cout << "    " << caption_ << " " << processorSeconds() - start_ << " s\n";
    caption_.clear();
  }

 private:
  bool print_;
  std::string caption_;
  double start_ = 0;
};

struct Generated {
  int64_t upcChecks = 0;  // UPC fields and alias rows the build tests
};

Value upcValue(int64_t n) { return Value::dbl(71234500000.0 + static_cast<double>(n)); }

// mervod.mdb and an empty custUpdate.mdb in `folder`.
Generated generate(const fs::path& folder, int items) {
  fs::create_directories(folder);
  for (const char* name : {"mervod.mdb", "custUpdate.mdb"}) fs::remove(folder / name);
  Generated g;
  std::mt19937 random(1997);
  const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  {
    auto db = jet::Database::create((folder / "mervod.mdb").string(), jet::Format::Jet4);
    jet::Table& inventory = db->createTable(
        "Inventory",
        {column("item_number", ColumnType::Long), column("upc_number", ColumnType::Double),
         column("caseUPC", ColumnType::Double), column("retailUPC", ColumnType::Double),
         column("sales_category", ColumnType::Integer), column("price_class", ColumnType::Integer),
         column("price_subclass", ColumnType::Integer), column("Description", ColumnType::Text, 40),
         column("Pack", ColumnType::Long), column("Size", ColumnType::Text, 12), column("Price1", ColumnType::Currency),
         column("Retail1", ColumnType::Currency), column("Primary_Vendor", ColumnType::Long),
         column("Inventory_Onhand", ColumnType::Double), column("Item_Message", ColumnType::Text, 60),
         column("AltDesc", ColumnType::Text, 40), column("Vendor_ItemNumberAlpha", ColumnType::Text, 20),
         column("section2", ColumnType::Text, 10), column("breakable", ColumnType::Boolean),
         column("casecount", ColumnType::Long), column("unit_price", ColumnType::Text, 12),
         column("shortorderform", ColumnType::Boolean), column("i_inactive", ColumnType::Boolean),
         column("headingFlag", ColumnType::Boolean)});
    static const char* const kWords[] = {"Fresh", "Apples", "Sliced", "Cola", "Premium", "Bagels", "Lite", "Chips"};
    for (int i = 0; i < items; ++i) {
      const bool withCase = chance(40), withRetail = chance(20);
      g.upcChecks += 1 + withCase + withRetail;
      inventory.insert({Value::longInt(100000 + i), upcValue(i * 3), withCase ? upcValue(i * 3 + 1) : Value::null(),
                        withRetail ? upcValue(i * 3 + 2) : Value::null(),
                        Value::integer(static_cast<int16_t>(1 + i % 12)), Value::integer(1), Value::integer(0),
                        Value::text(std::string(kWords[i % 8]) + " " + kWords[(i / 8) % 8] + " " + std::to_string(i)),
                        Value::longInt(12), Value::text("12 OZ"), Value::currency({25000}), Value::currency({37500}),
                        Value::longInt(500), Value::dbl(40), Value::null(), Value::null(),
                        Value::text("VN-" + std::to_string(i)), Value::text("A"), Value::boolean(i % 3 == 0),
                        Value::longInt(6), Value::null(), Value::boolean(true), Value::boolean(false),
                        Value::boolean(false)});
    }
    jet::Table& aliases = db->createTable("Inventory_UPC_Alias", {column("Item_Number", ColumnType::Long),
                                                                  column("upc_number", ColumnType::Double),
                                                                  column("status", ColumnType::Integer)});
    for (int i = 0; i < items * 2; ++i) {
      // One in ten repeats a UPC some item already claims.
      const int64_t upc = chance(10) ? static_cast<int64_t>(random() % static_cast<unsigned>(items)) * 3
                                     : 10'000'000 + i;
      aliases.insert({Value::longInt(100000 + i / 2), upcValue(upc), Value::integer(3)});
      ++g.upcChecks;
    }
    jet::IndexDef byItem;
    byItem.name = "Item_Number";
    byItem.columns = {{"Item_Number"}};
    db->createIndex("Inventory_UPC_Alias", byItem);
    jet::Table& distributor = db->createTable(
        "Distributor", {column("d_name", ColumnType::Text, 40), column("d_addr1", ColumnType::Text, 40),
                        column("d_addr2", ColumnType::Text, 40), column("d_city", ColumnType::Text, 25),
                        column("d_state", ColumnType::Text, 2), column("d_zip", ColumnType::Text, 10),
                        column("d_phone", ColumnType::Text, 14), column("d_fax", ColumnType::Text, 14)});
    distributor.insert({Value::text("Hudson"), Value::text("1 Main"), Value::null(), Value::text("Albany"),
                        Value::text("NY"), Value::text("12205"), Value::text("5185550142"), Value::null()});
    jet::Table& options = db->createTable("Options_Other", {column("ID_Number", ColumnType::Long),
                                                            column("Description", ColumnType::Text, 30),
                                                            column("Option_Value", ColumnType::Text, 100)});
    for (int id = 1090; id < 1210; ++id) options.insert({Value::longInt(id), Value::text("option"), Value::text("Y")});
    jet::Table& categories = db->createTable(
        "Sales_Categories", {column("sales_category", ColumnType::Integer), column("category_desc", ColumnType::Text, 30)});
    for (int16_t c = 1; c <= 12; ++c) categories.insert({Value::integer(c), Value::text("Category")});
    jet::Table& classes = db->createTable(
        "Price_Classes", {column("price_class", ColumnType::Integer), column("class_desc", ColumnType::Text, 30)});
    classes.insert({Value::integer(1), Value::text("Regular")});
  }
  {
    auto db = jet::Database::create((folder / "custUpdate.mdb").string(), jet::Format::Jet4);
    db->createTable("Inventory",
                    {column("item_number", ColumnType::Long), column("sales_category", ColumnType::Integer),
                     column("price_class", ColumnType::Integer), column("description", ColumnType::Text, 40),
                     column("pack", ColumnType::Long), column("size", ColumnType::Text, 12),
                     column("price1", ColumnType::Currency), column("retail1", ColumnType::Currency),
                     column("primary_vendor", ColumnType::Long), column("CaseCount", ColumnType::Long),
                     column("Inventory_Onhand", ColumnType::Double), column("Item_Message", ColumnType::Text, 60),
                     column("Unit_Price", ColumnType::Text, 12), column("Vendor_ItemNumberAlpha", ColumnType::Text, 20),
                     column("breakable", ColumnType::Boolean), column("Qty2", ColumnType::Text, 10)});
    db->createTable("Inventory_UPC", {column("item_number", ColumnType::Long), column("upc_number", ColumnType::Double),
                                      column("status", ColumnType::Integer)});
    db->createTable("Distributor",
                    {column("d_name", ColumnType::Text, 40), column("d_addr1", ColumnType::Text, 40),
                     column("d_addr2", ColumnType::Text, 40), column("d_city", ColumnType::Text, 25),
                     column("d_state", ColumnType::Text, 2), column("d_zip", ColumnType::Text, 10),
                     column("d_phone", ColumnType::Text, 14), column("d_fax", ColumnType::Text, 14),
                     column("D_PW", ColumnType::Text, 20)});
    db->createTable("Options_Other", {column("id_number", ColumnType::Long), column("description", ColumnType::Text, 30),
                                      column("option_value", ColumnType::Text, 100)});
    db->createTable("Sales_Categories",
                    {column("sales_category", ColumnType::Integer), column("category_desc", ColumnType::Text, 30)});
    db->createTable("Price_Classes", {column("price_class", ColumnType::Integer), column("class_desc", ColumnType::Text, 30)});
  }
  return g;
}

struct Timing {
  double wall = 0;
  double processor = 0;
};

// The reference: both source tables exported as CSV to a file, and the
// finished file compacted.
Timing reference(const fs::path& folder) {
  const auto start = bench::Clock::now();
  const double processorStart = processorSeconds();
  {
    auto db = jet::Database::open((folder / "mervod.mdb").string(), true);
    std::ofstream out(folder / "export.csv", std::ios::trunc);
    jet::exportCsv(db->table("inventory"), out);
    jet::exportCsv(db->table("Inventory_UPC_Alias"), out);
  }
  fs::remove(folder / "compacted.mdb");
  jet::Database::compact((folder / "custUpdate.mdb").string(), (folder / "compacted.mdb").string());
  const Timing took{bench::seconds(start), processorSeconds() - processorStart};
  fs::remove(folder / "export.csv");
  fs::remove(folder / "compacted.mdb");
  return took;
}

// Microseconds per confirmUPC against the finished look-up table: half the
// values are in the table, half are not.
double checkMicroseconds(const fs::path& folder, int items) {
  const fs::path copy = folder / "checks.mdb";
  fs::copy_file(folder / "custUpdate.mdb", copy, fs::copy_options::overwrite_existing);
  constexpr int kChecks = 20000;
  double took = 0;
  {
    auto db = jet::dao::DBEngine::OpenDatabase(copy.string());
    customer::UpcTable upcs(*db);
    std::mt19937 random(7);
    int found = 0;
    const auto start = bench::Clock::now();
    for (int i = 0; i < kChecks; ++i) {
      const int64_t n = static_cast<int64_t>(random() % static_cast<unsigned>(items)) * 3 + (i % 2 ? 0 : 10'000'000'000);
      found += upcs.confirmUPC(upcValue(n)) ? 0 : 1;
    }
    took = bench::seconds(start);
    std::cout << "  " << found << " of " << kChecks << " checked UPCs were in the table\n";
    db->Close();
  }
  fs::remove(copy);
  return took / kChecks * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_customer_build WORK_DIR [ITEMS ...]\n";
    return 2;
  }
  const fs::path work = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::stoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 50000};

  core::AppSettings settings;
  customer::BuildChoices choices;
  choices.categories.fill(true);
  std::vector<double> perCheck;
  try {
    for (int items : sizes) {
      const fs::path folder = work / ("customer-" + std::to_string(items));
      const Generated g = generate(folder, items);
      // The fastest of kRounds builds against the fastest of as many
      // references, taken in turn, so that a moment of load on a shared
      // machine weighs on neither side.
      Timing build{1e9, 1e9};
      Timing ref{1e9, 1e9};
      for (int round = 0; round < kRounds; ++round) {
        StepTimes progress(round == 0);
        const auto start = bench::Clock::now();
        const double processorStart = processorSeconds();
        customer::createUpdateDatabaseFile(folder.string() + "/", settings, choices, progress);
        build.wall = std::min(build.wall, bench::seconds(start));
        build.processor = std::min(build.processor, processorSeconds() - processorStart);
        progress.close();
        const Timing took = reference(folder);
        ref.wall = std::min(ref.wall, took.wall);
        ref.processor = std::min(ref.processor, took.processor);
      }
      std::cout << items << " items, " << items * 2 << " alias rows, " << g.upcChecks << " UPC checks, fastest of "
                << kRounds << " rounds\n"
                << "  wall clock: build " << build.wall << " s, reference (export of both source tables + "
                << "compact) " << ref.wall << " s, ratio " << build.wall / ref.wall << "\n"
                << "  processor:  build " << build.processor << " s, reference " << ref.processor
                << " s, ratio " << build.processor / ref.processor << "\n"
                << "  build processor time per UPC check "
                << build.processor / static_cast<double>(g.upcChecks) * 1e6 << " us\n";
      perCheck.push_back(checkMicroseconds(folder, items));
      std::cout << "  confirmUPC alone: " << perCheck.back() << " us per check\n";
      fs::remove_all(folder);
    }
    if (perCheck.size() >= 2) {
      std::cout << "confirmUPC cost, largest table against smallest: " << perCheck.back() / perCheck.front() << "\n";
    }
  } catch (const jet::Error& e) {
    std::cerr << "error " << e.number() << ": " << e.description() << "\n";
    return 1;
  }
  return 0;
}
