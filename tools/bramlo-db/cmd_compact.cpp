// bramlo-db compact [--repair] SRC DST: rewrites SRC into the new file DST;
// bramlo-db repair FILE: rebuilds FILE in place from what it still holds.
//
// compact refuses a damaged SRC (error 3049 with the damage). A repair
// copies every row that can still be read, prints one line per table with
// what could not be recovered, and exits 1 when anything was lost.
#include <iostream>
#include <ostream>

#include "command.h"
#include "jet/database.h"

namespace bramlo_db {
namespace {

int runCompact(const std::vector<std::string>& args, std::ostream& out);
int runRepair(const std::vector<std::string>& args, std::ostream& out);

const CommandRegistration compactRegistration(
    {"compact", "[--repair] SRC DST",
     "rewrite a database into a new file with fresh indexes (--repair: save what a damaged one still holds)",
     runCompact});
const CommandRegistration repairRegistration(
    {"repair", "FILE", "rebuild a damaged database in place from what it still holds", runRepair});

int report(const std::string& file, const jet::RepairReport& repaired, std::ostream& out) {
  for (const std::string& line : repaired.lines()) out << line << '\n';
  if (!repaired.lostAnything()) {
    out << file << ": repaired, nothing lost\n";
    return 0;
  }
  std::cerr << file << ": repaired, but not everything could be recovered\n";
  return 1;
}

int runCompact(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() == 3 && args[0] == "--repair") return report(args[2], jet::Database::repair(args[1], args[2]), out);
  if (args.size() != 2) return usageError("compact");
  jet::Database::compact(args[0], args[1]);
  out << args[1] << ": compacted from " << args[0] << '\n';
  return 0;
}

int runRepair(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) return usageError("repair");
  return report(args[0], jet::Database::repair(args[0]), out);
}

}  // namespace
}  // namespace bramlo_db
