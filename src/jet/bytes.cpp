/*
 * Raises damage reports (error 3049) and rethrows errors with the damaged file's path put in front
 * of those reports.
 */
#include "jet/bytes.h"

namespace jet {

void throwCorrupt(const std::string& what) { throw Error(err::kDatabaseCorrupt, what); }

}  // namespace jet

namespace jet {

void rethrowNamingFile(const Error& e, const std::string& path, const std::string& context) {
  // The rfind call at 0 is a prefix test, so a report that already starts with the path is
  // rethrown unchanged.
  if (e.number() == err::kDatabaseCorrupt && e.description().rfind(path, 0) != 0)
    throw Error(e.number(), path + ": " + context + e.description());
  throw e;
}

}  // namespace jet
