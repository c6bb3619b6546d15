/*
 * Checks a database file name before opening it: a writable open first marks kept copies of the
 * file stale, then an empty name or a missing folder raises not-valid-path, and a name with
 * neither a file nor a folder behind it raises file-not-found.
 */
#include "jet/sql/database_path.h"

#include <filesystem>
#include <system_error>

#include "jet/sql/destination_cache.h"

namespace jet::sql {

std::unique_ptr<Database> openDatabaseFile(const std::string& path, bool readOnly) {
  if (!readOnly) DestinationCache::fileOpenedElsewhere(path);
  return openCheckedDatabaseFile(path, readOnly);
}

std::unique_ptr<Database> openCheckedDatabaseFile(const std::string& path, bool readOnly) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(path);
  // A bare name such as "a.mdb" has no parent, so its folder is taken as ".".
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (path.empty() || !fs::is_directory(folder, ec)) {
    throw Error(err::kNotValidPath,
                "'" + path +
                    "' is not a valid path. Make sure that the path name is spelled correctly "
                    "and that you are connected to the server on which the file resides.");
  }
  // A folder is left to the page file, which names it as a folder.
  if (!fs::is_regular_file(p, ec) && !fs::is_directory(p, ec)) {
    throw Error(err::kFileNotFound, "Could not find file '" + path + "'.");
  }
  return Database::open(path, readOnly);
}

}  // namespace jet::sql
