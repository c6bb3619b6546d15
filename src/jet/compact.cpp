// Compaction: every table rewritten into a fresh file of the same version,
// rows contiguous and indexes built anew; and repair, which is a compaction
// of the file into itself.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index/btree.h"
#include "jet/table_impl.h"
#include "jet/tdef_writer.h"

namespace jet {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

enum class IndexSource { StoredKeys, Rows };

uint64_t rowKey(RowId id) { return uint64_t{id.page} << 16 | id.row; }

std::string temporaryBeside(const std::string& path) {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = path + ".compact-" + std::to_string(seed() % 1000000);
    if (!exists(candidate)) return candidate;
  }
  throw Error(err::kDiskIo, "No temporary name is free beside '" + path + "'.");
}

// The source index's stored entries with the rows' ids in the new file, in
// key order; nothing when an entry names a row that was not copied (a damaged
// index), so the caller builds the index from the rows instead.
std::optional<std::vector<IndexRowEntry>> storedEntries(const TableImpl& source, size_t indexNumber,
                                                        const std::map<uint64_t, RowId>& newIds) {
  const RealIndexInfo& real = source.realIndexOf(indexNumber);
  std::vector<IndexRowEntry> entries;
  try {
    entries = BTree(source.file(), real.firstPage, source.definition().firstPage()).walk();
  } catch (const Error&) {
    return std::nullopt;
  }
  for (IndexRowEntry& entry : entries) {
    auto found = newIds.find(rowKey(entry.row));
    if (found == newIds.end()) return std::nullopt;
    entry.row = found->second;
  }
  std::sort(entries.begin(), entries.end(), [](const IndexRowEntry& a, const IndexRowEntry& b) {
    return compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
  });
  return entries;
}

// Copies one user table: definition, rows in physical order, indexes, and
// the autonumber counter. Compaction keeps each index's stored key bytes (so
// text the engine cannot yet key, written by Access, survives) and rebuilds
// the tree; repair builds every index from the rows.
void copyTable(Table& from, DatabaseImpl& to, IndexSource indexSource) {
  const auto& source = static_cast<TableImpl&>(from);
  Table& target = to.createTable(from.name(), from.columns());
  std::map<uint64_t, RowId> newIds;
  for (auto cursor = from.scan(); cursor->next();) newIds[rowKey(cursor->rowId())] = target.insert(cursor->row());
  for (size_t i = 0; i < from.indexes().size(); ++i) {
    const IndexDef& index = from.indexes()[i];
    if (index.foreign) continue;
    std::optional<std::vector<IndexRowEntry>> entries;
    if (indexSource == IndexSource::StoredKeys) entries = storedEntries(source, i, newIds);
    if (entries)
      to.createIndexWithEntries(from.name(), index, *entries);
    else
      to.createIndex(from.name(), index);
  }
  auto& written = static_cast<TableImpl&>(to.table(from.name()));
  if (written.definition().autonumber < source.definition().autonumber) {
    written.mutableDefinition().autonumber = source.definition().autonumber;
    writeTableCounters(written.file(), written.file().layout(), written.definition());
  }
}

void compactInto(const std::string& source, const std::string& temporary, IndexSource indexSource) {
  auto from = Database::open(source, true);
  auto to = Database::create(temporary, from->format());
  auto& target = static_cast<DatabaseImpl&>(*to);
  for (const std::string& name : from->tableNames(false)) copyTable(from->table(name), target, indexSource);
  to->flush();
}

}  // namespace

void Database::compact(const std::string& source, const std::string& destination) {
  if (!exists(source)) throw Error(err::kFileNotFound, "Could not find file '" + source + "'.");
  if (exists(destination)) throw Error(err::kDatabaseExists, "Database '" + destination + "' already exists.");
  std::string temporary = temporaryBeside(destination);
  try {
    compactInto(source, temporary, IndexSource::StoredKeys);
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
    compactInto(path, temporary, IndexSource::Rows);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
      throw Error(err::kDiskIo, "Cannot replace '" + path + "' with its repaired copy.");
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

}  // namespace jet
