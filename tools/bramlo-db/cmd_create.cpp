// bramlo-db create FILE --format jet3|jet4: a new, empty database.
#include <ostream>

#include "command.h"
#include "jet/database.h"

namespace bramlo_db {
namespace {

// Declared ahead so the registration below can name it before its definition.
int runCreate(const std::vector<std::string>& args, std::ostream& out);

// Adds "create" to the command list while static objects are initialised.
const CommandRegistration registration(
    {"create", "FILE --format jet3|jet4", "create a new, empty database of either version", runCreate});

int runCreate(const std::vector<std::string>& args, std::ostream& out) {
  // Exactly FILE, "--format", then "jet3" or "jet4"; any other shape gets the usage line and exit
  // code 2.
  if (args.size() != 3 || args[1] != "--format" || (args[2] != "jet3" && args[2] != "jet4"))
    return usageError("create");
  // Only "jet3" selects Jet3; the check above leaves "jet4" as the only other value.
  jet::Database::create(args[0], args[2] == "jet3" ? jet::Format::Jet3 : jet::Format::Jet4);
  out << args[0] << ": created (" << args[2] << ")\n";
  return 0;
}

}  // namespace
}  // namespace bramlo_db
