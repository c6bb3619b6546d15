// Compacting a database file, against copying it with cp. Builds the source
// file first (a table of about SIZE_MB megabytes with a primary key), then
// times Database::compact and `cp` of the same file and prints the ratio,
// and the time `check` takes over the compacted file.
//
// The source rows go straight onto fresh data pages and the key into a tree
// written bottom-up (the pieces compaction itself streams through), so that
// a 200 MB source takes seconds to build rather than the insert path's
// minutes; every fifth row is then deleted so compaction has gaps to close.
//
//   bench_compact_file [SIZE_MB] [DIR]     defaults: 200 MB, /tmp
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench_support.h"
#include "jet/check.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/index/index_bulk_writer.h"
#include "jet/index_maintenance.h"
#include "jet/row_writer.h"
#include "jet/tdef_writer.h"

namespace {

using bench::Clock;
using bench::column;
using bench::seconds;
using jet::ColumnType;
using jet::Value;

void buildSource(const std::string& path, double sizeMb) {
  auto db = jet::Database::create(path, jet::Format::Jet4);
  db->createTable("Orders", {column("ID", ColumnType::Long), column("Customer", ColumnType::Text, 60),
                             column("Amount", ColumnType::Double), column("Note", ColumnType::Text, 200)});
  db->createIndex("Orders", {"PrimaryKey", {{"ID", false}}, true, true});
  auto& impl = static_cast<jet::DatabaseImpl&>(*db);
  auto& table = static_cast<jet::TableImpl&>(impl.table("Orders"));
  jet::PageFile& file = impl.file();
  const jet::Layout& layout = file.layout();
  jet::TableDefinition& def = table.mutableDefinition();
  const jet::RealIndexInfo& key = table.realIndexOf(0);

  jet::DirectPageStore store(file);
  jet::DataPageAppender rows(store, def);
  jet::UsageMapAdditions keyPages(key.usedPagesPointer);
  jet::IndexBulkWriter keys(store, key.firstPage, def.firstPage(), {[&](uint32_t page) { keyPages.add(page); }, {}});
  const std::string note(150, 'n');
  const auto noLongValues = [](const jet::ColumnInfo&, std::span<const uint8_t>) -> std::vector<uint8_t> {
    throw jet::Error(jet::err::kDataTypeMismatch, "no long values here");
  };
  int32_t id = 0;
  for (; file.pageCount() < sizeMb * 1048576 / file.pageSize(); ++id) {
    const jet::Row row{Value::longInt(id), Value::text("Customer " + std::to_string(id % 5000)), Value::dbl(id * 0.5),
                       Value::text(note)};
    const jet::RowId at = rows.append(jet::encodeRow(layout, def, row, noLongValues));
    bool anyNull = false;
    keys.add(*jet::indexKeyOf(file.format(), def, key, row, &anyNull), at);
  }
  rows.finish();
  keys.finish();
  keyPages.write(store);
  def.rowCount = static_cast<uint32_t>(id);
  jet::writeTableCounters(store, layout, def);
  db->flush();

  std::vector<jet::RowId> doomed;
  int n = 0;
  for (auto cursor = table.scan(); cursor->next(); ++n)
    if (n % 5 == 0) doomed.push_back(cursor->rowId());
  for (const jet::RowId& row : doomed) table.remove(row);
}

}  // namespace

int main(int argc, char** argv) {
  const double sizeMb = argc > 1 ? std::stod(argv[1]) : 200;
  const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp";
  const std::string source = (dir / "bench_compact_source.mdb").string();
  const std::string compacted = (dir / "bench_compact_result.mdb").string();
  const std::string copied = (dir / "bench_compact_copy.mdb").string();
  for (const std::string& f : {source, compacted, copied}) std::filesystem::remove(f);

  auto start = Clock::now();
  buildSource(source, sizeMb);
  std::cout << "source built in " << seconds(start) << " s" << std::endl;
  const double fileMb = std::filesystem::file_size(source) / 1048576.0;

  start = Clock::now();
  jet::Database::compact(source, compacted);
  const double compactSeconds = seconds(start);

  std::cout << "compact: " << compactSeconds << " s" << std::endl;

  start = Clock::now();
  const std::string command = "cp '" + source + "' '" + copied + "'";
  if (std::system(command.c_str()) != 0) return 1;
  const double copySeconds = seconds(start);

  start = Clock::now();
  const std::vector<std::string> problems = jet::checkDatabase(compacted);
  const double checkSeconds = seconds(start);

  std::cout << "file: " << fileMb << " MB, compacted: " << std::filesystem::file_size(compacted) / 1048576.0 << " MB\n"
            << "cp: " << copySeconds << " s\n"
            << "ratio compact/cp: " << compactSeconds / copySeconds << " (goal: within 3)\n"
            << "check of the compacted file: " << checkSeconds << " s, " << problems.size() << " problems\n";
  for (const std::string& f : {source, compacted, copied}) std::filesystem::remove(f);
  return problems.empty() ? 0 : 1;
}
