// Sub-commands of bramlo-db. Each lives in its own cmd_<name>.cpp and
// registers itself with a file-scope CommandRegistration, so adding a
// command touches no other file.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace bramlo_db {

struct Command {
  std::string name;
  std::string usage;    // arguments after the command name, e.g. "FILE TABLE"
  std::string summary;  // one line for the help text
  // Runs with the arguments after the command name; returns the exit code.
  // A jet::Error escaping it is printed as "error NUMBER: description".
  std::function<int(const std::vector<std::string>& args, std::ostream& out)> run;
};

// Every registered command, in registration order.
const std::vector<Command>& commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

// Prints "usage: bramlo-db NAME USAGE" for the named command to stderr and
// returns 2, the exit code for wrong arguments.
int usageError(const std::string& name);

}  // namespace bramlo_db
