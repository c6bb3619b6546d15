// Query plans that scale, measured against a reference in the same run:
//
// 1. 150,000 single-row look-ups ("Select UPC_Number from Inventory_UPC
//    where upc_number=?") in a 150,000-row table indexed on upc_number,
//    against one full scan of the same table ("Select * From
//    Inventory_UPC"). Goal: the look-ups cost no more than 3 scans.
// 2. 500 per-customer copies ("Insert Into Item_Tracking In '...' Select *
//    From Item_Tracking Where c_number =?") out of a 2,000,000-row history
//    table indexed on c_number, against one copy of the whole table.
//    Goal: no more than 2x.
//
// Usage: bench_sql_plans [FOLDER] [ROW_SCALE] [PART]; ROW_SCALE < 1 shrinks
// both tables for a quick run. The folder (default: the temporary folder)
// gets the generated files, removed at the end. PART runs one measurement
// alone: "lookups", "copies", or "per-customer" (the copies without their
// reference, for profiling them).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "jet/dao.h"

namespace {

namespace fs = std::filesystem;
using jet::Value;
using jet::dao::DBEngine;
using jet::dao::Params;
using bench::Clock;
using bench::seconds;

// Processor time of the whole process, beside the wall-clock figures: on a
// busy machine it shows how much of a wall-clock time was waiting.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void lookups(const fs::path& folder, int rows) {
  const std::string file = (folder / "custUpdate.mdb").string();
  auto db = DBEngine::CreateDatabase(file, jet::Format::Jet4);
  db->Execute("CREATE TABLE Inventory_UPC (item_number LONG, upc_number DOUBLE, status TEXT(1))");
  db->Execute("CREATE INDEX upc ON Inventory_UPC (upc_number)");
  jet::Table& table = db->engine().table("Inventory_UPC");
  for (int i = 0; i < rows; ++i) {
    // UPCs spread over 12 digits, in no particular order.
    const double upc = 100000000000.0 + static_cast<double>((static_cast<int64_t>(i) * 7919) % rows) * 37;
    table.insert({Value::longInt(i), Value::dbl(upc), Value::text("I")});
  }
  db->engine().flush();

  auto start = Clock::now();
  double startCpu = cpuSeconds();
  // The scan reads every field of every row, as a caller of the rows does
  // (a recordset decodes a row's fields only when they are read).
  int64_t scanned = 0, fields = 0;
  for (auto rs = db->OpenRecordset("Select * From Inventory_UPC"); !rs->Eof(); rs->MoveNext()) {
    ++scanned;
    for (int f = 0; f < rs->FieldCount(); ++f) fields += rs->Fields(f).isNull() ? 0 : 1;
  }
  const double scan = seconds(start);
  const double scanCpu = cpuSeconds() - startCpu;

  start = Clock::now();
  startCpu = cpuSeconds();
  int found = 0;
  for (int i = 0; i < rows; ++i) {
    // Every other look-up asks for a UPC that is not there.
    const double upc = 100000000000.0 + static_cast<double>(i) * (i % 2 ? 37 : 1) + (i % 2 ? 0 : 0.5);
    auto rs = db->OpenRecordset("Select UPC_Number from Inventory_UPC where upc_number=?",
                                Params{Value::dbl(upc)});
    if (!rs->Eof()) ++found;
  }
  const double look = seconds(start);
  const double lookCpu = cpuSeconds() - startCpu;
  std::printf("look-ups: %d in %.3f s (CPU %.3f s); one scan of %lld rows: %.3f s (CPU %.3f s); "
              "ratio %.2f scans (goal <= 3); %d found, %lld fields read\n",
              rows, look, lookCpu, static_cast<long long>(scanned), scan, scanCpu, look / scan, found,
              static_cast<long long>(fields));
}

void copies(const fs::path& folder, int rows, int customers, bool withReference) {
  const std::string source = (folder / "mervod.mdb").string();
  auto db = DBEngine::CreateDatabase(source, jet::Format::Jet4);
  db->Execute("CREATE TABLE Item_Tracking (c_number LONG, item_number LONG, invoice_date DATETIME, "
              "qty DOUBLE, price CURRENCY)");
  db->Execute("CREATE INDEX ByCustomer ON Item_Tracking (c_number)");
  jet::Table& history = db->engine().table("Item_Tracking");
  for (int i = 0; i < rows; ++i) {
    history.insert({Value::longInt(1000 + (i * 7) % customers), Value::longInt(i % 5000),
                    Value::dateTime({40000.0 + i % 700}), Value::dbl(i % 12 + 1),
                    Value::currency({static_cast<int64_t>(i % 900) * 100})});
  }
  db->engine().flush();

  auto destination = [&](const std::string& name) {
    const fs::path folderWithQuote = folder / "o'brien";
    fs::create_directories(folderWithQuote);
    const std::string file = (folderWithQuote / name).string();
    auto d = DBEngine::CreateDatabase(file, jet::Format::Jet4);
    d->Execute("CREATE TABLE Item_Tracking (c_number LONG, item_number LONG, "
               "invoice_date DATETIME, qty DOUBLE, price CURRENCY)");
    d->Execute("CREATE INDEX ByCustomer ON Item_Tracking (c_number)");
    return file;
  };

  double reference = 0, referenceCpu = 0;
  int64_t copiedWhole = 0;
  if (withReference) {
    const std::string whole = destination("whole.mdb");
    const auto start = Clock::now();
    const double startCpu = cpuSeconds();
    db->Execute("Insert Into Item_Tracking In " + jet::dao::SqlText(whole) + " Select * From Item_Tracking");
    reference = seconds(start);
    referenceCpu = cpuSeconds() - startCpu;
    copiedWhole = db->RecordsAffected();
  }

  const std::string each = destination("each.mdb");
  const auto start = Clock::now();
  const double startCpu = cpuSeconds();
  int64_t copiedEach = 0;
  const std::string statement =
      "Insert Into Item_Tracking In " + jet::dao::SqlText(each) + " Select * From Item_Tracking Where c_number =?";
  for (int c = 0; c < customers; ++c) {
    db->Execute(statement, Params{Value::longInt(1000 + c)});
    copiedEach += db->RecordsAffected();
  }
  const double perCustomer = seconds(start);
  const double perCustomerCpu = cpuSeconds() - startCpu;
  std::printf("per-customer copies: %d statements, %lld rows in %.3f s (CPU %.3f s, %.2f ms each)\n",
              customers, static_cast<long long>(copiedEach), perCustomer, perCustomerCpu,
              perCustomer * 1000 / customers);
  if (!withReference) return;
  std::printf("whole-table copy of %lld rows: %.3f s (CPU %.3f s); ratio %.2f (goal <= 2)\n",
              static_cast<long long>(copiedWhole), reference, referenceCpu, perCustomer / reference);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const double scale = argc > 2 ? std::stod(argv[2]) : 1.0;
  const std::string part = argc > 3 ? argv[3] : "all";
  if (part != "all" && part != "lookups" && part != "copies" && part != "per-customer") {
    std::fprintf(stderr, "unknown part '%s': lookups, copies or per-customer\n", part.c_str());
    return 2;
  }
  const fs::path folder = base / ("bramlo-bench-sql-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  try {
    if (part == "all" || part == "lookups") lookups(folder, static_cast<int>(150000 * scale));
    if (part != "lookups") copies(folder, static_cast<int>(2000000 * scale), 500, part != "per-customer");
  } catch (const jet::Error& e) {
    std::fprintf(stderr, "error %d: %s\n", e.number(), e.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}
