// bramlo-db compact SRC DST: rewrites SRC into the new file DST.
#include <ostream>

#include "command.h"
#include "jet/database.h"

namespace bramlo_db {
namespace {

int runCompact(const std::vector<std::string>& args, std::ostream& out);

const CommandRegistration registration(
    {"compact", "SRC DST", "rewrite a database into a new file with fresh indexes", runCompact});

int runCompact(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) return usageError("compact");
  jet::Database::compact(args[0], args[1]);
  out << args[1] << ": compacted from " << args[0] << '\n';
  return 0;
}

}  // namespace
}  // namespace bramlo_db
