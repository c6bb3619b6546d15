// Opening a database file named by the application or by a statement's
// IN clause, with Jet's errors for a bad name: 3044 when the folder does
// not exist (naming the path), 3024 when the file does not (naming it). A
// relative name is taken from the working folder.
#pragma once

#include <memory>
#include <string>

#include "jet/database.h"

namespace jet::sql {

// Opening for writing marks the copies of the file that INSERT ... IN
// keeps open stale (destination_cache.h), so none of them writes over what
// this handle changes.
std::unique_ptr<Database> openDatabaseFile(const std::string& path, bool readOnly);

// The same checks and errors, leaving kept copies alone: for the
// destination cache's own opening.
std::unique_ptr<Database> openCheckedDatabaseFile(const std::string& path, bool readOnly);

}  // namespace jet::sql
