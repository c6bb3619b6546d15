// Our fsck for Jet files: every table's usage map, row count, long values
// and indexes checked against the rows.
#pragma once

#include <string>
#include <vector>

namespace jet {

// The problems found in the file at `path`, each a line naming the table
// and what is wrong; empty when the file is consistent. Checks, per table:
// every page of the owned-pages map is a data page of that table; a user
// table's stored row count equals its live rows (Access keeps system
// tables' counts loosely); every row decodes, long values included; every
// real index walks as a well-formed B-tree whose entries are in strict key
// order and are exactly one per indexed row, at the key the row's values
// give; a unique index holds no key twice (keys with a Null aside). Rows
// holding text the sort order cannot key yet are not compared. Damage the
// open finds (a file cut short) is the first problem, and the tables are
// checked all the same. Errors opening the file, and a catalog that cannot
// be read, propagate as jet::Error.
std::vector<std::string> checkDatabase(const std::string& path);

}  // namespace jet
