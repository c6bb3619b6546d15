// Databases named by INSERT INTO ... IN 'file', kept open between
// statements.
//
// A copy per customer names the same file hundreds of times; opening it for
// each statement would reread its catalog and table definitions and start
// with a cold page cache every time. Each statement ends with finish(),
// which writes what it changed, so the file on disk is complete between
// statements for any reader, and a crash of this process loses nothing.
//
// finish() does not wait for the disk (Durability::Deferred), nor do the
// write-backs of a statement too large for the page cache: syncing after
// each of hundreds of small statements would cost more than the statements,
// and a large one would wait on the disk each time its cache fills.
// The trade-off: a system crash (power, kernel) during a run of statements
// may lose or tear what the run wrote since the database was opened. A kept
// database is synced when it is dropped: closeAll() (the source database's
// Close), a stale copy reopened, a failed statement, or the cache's end; so
// a builder's run of copies ends with a synced flush.
//
// A kept database must not outlive a change made to its file through
// another handle, or its cached pages would overwrite that change. Within
// the process, opening the file through openDatabaseFile (as the DAO
// facade does), repairing it, or naming it in another executor's IN clause
// marks every kept copy stale, and the next statement opens the file
// afresh. Against other processes, a kept file is also reopened when its
// device, inode, size or modification time differ from what they were
// after our last write.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "jet/database.h"

namespace jet::sql {

class DestinationCache {
 public:
  DestinationCache();
  ~DestinationCache();
  DestinationCache(const DestinationCache&) = delete;
  DestinationCache& operator=(const DestinationCache&) = delete;

  // The database in the file `path` names, opened for writing unless kept
  // and still current. Errors as openDatabaseFile (database_path.h).
  Database& open(const std::string& path);
  // Writes the pages `db` (from open()) changed, without waiting for the
  // disk, and notes the file's state. A write error closes the file and is
  // raised.
  void finish(Database& db);
  // Closes `db` (from open()) after a failed statement; rows it stored
  // before the failure are still written, and synced.
  void close(Database& db);
  // Syncs and closes every kept database. Raises the first error after
  // closing them all. The destructor does the same, losing errors.
  void closeAll();

  // Marks every kept copy of the file `path` names stale, in every cache.
  static void fileOpenedElsewhere(const std::string& path);

 private:
  struct Entry {
    std::unique_ptr<Database> db;
    struct stat state {};
    bool stale = false;
  };
  using Entries = std::map<std::string, Entry>;  // by canonical path
  Entries::iterator find(const Database& db);
  // Removes the entry and syncs its database; a sync error is raised.
  void drop(Entries::iterator it);
  static void markStale(const std::string& key, const DestinationCache* except);

  Entries open_;
  // The path the last open() was given, and its key.
  std::string lastPath_;
  std::string lastKey_;
};

// Whether two paths name one existing file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace jet::sql
