// bramlo-db tables FILE: the user tables, one per line.
#include <ostream>

#include "command.h"
#include "jet/database.h"

namespace bramlo_db {
namespace {

int runTables(const std::vector<std::string>& args, std::ostream& out);

const CommandRegistration registration({"tables", "FILE", "list the user tables, one per line", runTables});

int runTables(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) return usageError("tables");
  auto db = jet::Database::open(args[0], true);
  for (const std::string& name : db->tableNames()) out << name << '\n';
  return 0;
}

}  // namespace
}  // namespace bramlo_db
