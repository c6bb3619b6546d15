// bramlo-db check FILE: verifies usage maps, row counts, long values and
// indexes against the rows; lists every problem and exits 1 when any.
#include <iostream>
#include <ostream>

#include "command.h"
#include "jet/check.h"

namespace bramlo_db {
namespace {

int runCheck(const std::vector<std::string>& args, std::ostream& out);

const CommandRegistration registration(
    {"check", "FILE", "verify usage maps, row counts, long values and indexes against the rows", runCheck});

int runCheck(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) return usageError("check");
  std::vector<std::string> problems = jet::checkDatabase(args[0]);
  for (const std::string& problem : problems) out << problem << '\n';
  if (problems.empty()) {
    out << args[0] << ": no problems found\n";
    return 0;
  }
  std::cerr << args[0] << ": " << problems.size() << " problem(s)\n";
  return 1;
}

}  // namespace
}  // namespace bramlo_db
