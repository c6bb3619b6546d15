// bramlo-db: inspect and query Jet database files from the command line.
#include <iostream>

#include "app_version.h"
#include "command.h"
#include "jet/error.h"

namespace bramlo_db {

namespace {

// A function-local static is built on first use, so registrations running in other files' static
// initialisers find it ready whatever order those files are initialised in.
std::vector<Command>& registry() {
  static std::vector<Command> all;
  return all;
}

void printHelp(std::ostream& out) {
  out << "usage: bramlo-db COMMAND ARGS...\n       bramlo-db --version\n\ncommands:\n";
  for (const Command& command : commands())
    out << "  " << command.name << ' ' << command.usage << "\n      " << command.summary << '\n';
}

}  // namespace

const std::vector<Command>& commands() { return registry(); }

CommandRegistration::CommandRegistration(Command command) { registry().push_back(std::move(command)); }

// An unknown name prints nothing, yet the call still returns 2.
int usageError(const std::string& name) {
  for (const Command& command : commands())
    if (command.name == name) std::cerr << "usage: bramlo-db " << command.name << ' ' << command.usage << '\n';
  return 2;
}

}  // namespace bramlo_db

int main(int argc, char** argv) {
  using namespace bramlo_db;
  std::ios::sync_with_stdio(false);
  // Without a command, help goes to stderr with exit code 2; an explicit help request goes to
  // stdout with 0.
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
    printHelp(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  if (name == "--version") {
    std::cout << "bramlo-db " << bramlo::kVersionText << " (released " << bramlo::kReleaseDate << ")\n";
    return 0;
  }
  for (const Command& command : commands()) {
    if (command.name != name) continue;
    try {
      // The command gets only the arguments after its name.
      int code = command.run(std::vector<std::string>(argv + 2, argv + argc), std::cout);
      std::cout.flush();
      return code;
    } catch (const jet::Error& e) {
      // Output already written is flushed before the error line, so it comes out ahead of that
      // line.
      std::cout.flush();
      std::cerr << "bramlo-db: error " << e.number() << ": " << e.description() << '\n';
      return 1;
    }
  }
  // A name matching no registered command falls through to here.
  std::cerr << "bramlo-db: unknown command '" << name << "'\n";
  printHelp(std::cerr);
  return 2;
}
