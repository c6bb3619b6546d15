// bramlo-db export FILE TABLE: the table as CSV on standard output.
#include <ostream>

#include "command.h"
#include "jet/csv_export.h"
#include "jet/database.h"

namespace bramlo_db {
namespace {

int runExport(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) return usageError("export");
  auto db = jet::Database::open(args[0], true);
  jet::exportCsv(db->table(args[1]), out);
  return 0;
}

const CommandRegistration registration({"export", "FILE TABLE", "print a table as CSV", runExport});

}  // namespace
}  // namespace bramlo_db
