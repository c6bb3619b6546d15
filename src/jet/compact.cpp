// Compaction: every table rewritten into a fresh file of the same version,
// rows contiguous and indexes built anew; and repair, which is a compaction
// of the file into itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/table_impl.h"
#include "jet/tdef_writer.h"

namespace jet {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string temporaryBeside(const std::string& path) {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = path + ".compact-" + std::to_string(seed() % 1000000);
    if (!exists(candidate)) return candidate;
  }
  throw Error(err::kDiskIo, "No temporary name is free beside '" + path + "'.");
}

// Copies one user table: definition, rows in physical order, indexes, and
// the autonumber counter.
void copyTable(Table& from, Database& to) {
  const auto& source = static_cast<TableImpl&>(from);
  Table& target = to.createTable(from.name(), from.columns());
  for (auto cursor = from.scan(); cursor->next();) target.insert(cursor->row());
  for (const IndexDef& index : from.indexes()) {
    if (index.foreign) continue;
    to.createIndex(from.name(), index);
  }
  auto& written = static_cast<TableImpl&>(to.table(from.name()));
  if (written.definition().autonumber < source.definition().autonumber) {
    written.mutableDefinition().autonumber = source.definition().autonumber;
    writeTableCounters(written.file(), written.file().layout(), written.definition());
  }
}

void compactInto(const std::string& source, const std::string& temporary) {
  auto from = Database::open(source, true);
  auto to = Database::create(temporary, from->format());
  for (const std::string& name : from->tableNames(false)) copyTable(from->table(name), *to);
  to->flush();
}

}  // namespace

void Database::compact(const std::string& source, const std::string& destination) {
  if (!exists(source)) throw Error(err::kFileNotFound, "Could not find file '" + source + "'.");
  if (exists(destination)) throw Error(err::kDatabaseExists, "Database '" + destination + "' already exists.");
  std::string temporary = temporaryBeside(destination);
  try {
    compactInto(source, temporary);
    // link() refuses an existing destination, so a file that appeared
    // meanwhile is never replaced.
    if (::link(temporary.c_str(), destination.c_str()) != 0) {
      if (errno == EEXIST) throw Error(err::kDatabaseExists, "Database '" + destination + "' already exists.");
      throw Error(err::kDiskIo, "Cannot create '" + destination + "'.");
    }
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
  std::remove(temporary.c_str());
}

void Database::repair(const std::string& path) {
  if (!exists(path)) throw Error(err::kFileNotFound, "Could not find file '" + path + "'.");
  std::string temporary = temporaryBeside(path);
  try {
    compactInto(path, temporary);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
      throw Error(err::kDiskIo, "Cannot replace '" + path + "' with its repaired copy.");
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

}  // namespace jet
