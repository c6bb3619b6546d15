#include "jet/sql/destination_cache.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "jet/sql/database_path.h"

namespace jet::sql {

namespace {

// Every live cache, so that opening a file anywhere in the process can mark
// the kept copies of it stale. The mutex guards the set and every cache's
// entries; a kept database is used outside it only by its own executor.
struct Registry {
  std::mutex mutex;
  std::set<DestinationCache*> caches;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string keyOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical.string();
}

bool stateOf(const std::string& path, struct stat& out) { return ::stat(path.c_str(), &out) == 0; }

bool sameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

DestinationCache::DestinationCache() {
  std::lock_guard lock(registry().mutex);
  registry().caches.insert(this);
}

DestinationCache::~DestinationCache() {
  std::lock_guard lock(registry().mutex);
  registry().caches.erase(this);
  open_.clear();
}

void DestinationCache::markStale(const std::string& key, const DestinationCache* except) {
  for (DestinationCache* cache : registry().caches) {
    if (cache == except) continue;
    auto it = cache->open_.find(key);
    if (it != cache->open_.end()) it->second.stale = true;
  }
}

void DestinationCache::fileOpenedElsewhere(const std::string& path) {
  const std::string key = keyOf(path);
  std::lock_guard lock(registry().mutex);
  markStale(key, nullptr);
}

Database& DestinationCache::open(const std::string& path) {
  // The text the last statement gave still names the kept file while what
  // it leads to is in the state our last write left: making the path
  // canonical again would look at every folder on the way.
  struct stat named {};
  const bool exists = stateOf(path, named);
  std::lock_guard lock(registry().mutex);
  if (exists && path == lastPath_) {
    auto it = open_.find(lastKey_);
    if (it != open_.end() && !it->second.stale && sameState(named, it->second.state)) {
      markStale(lastKey_, this);
      return *it->second.db;
    }
  }
  const std::string key = keyOf(path);
  lastPath_ = path;
  lastKey_ = key;
  markStale(key, this);
  auto it = open_.find(key);
  if (it != open_.end()) {
    struct stat now {};
    if (!it->second.stale && stateOf(key, now) && sameState(now, it->second.state)) return *it->second.db;
    drop(it);
  }
  Entry entry;
  entry.db = openCheckedDatabaseFile(path, false);
  // A statement too large for the page cache writes back part-way; like
  // finish(), that need not wait for the disk.
  entry.db->setWriteBackDurability(Durability::Deferred);
  stateOf(key, entry.state);
  return *open_.insert_or_assign(key, std::move(entry)).first->second.db;
}

DestinationCache::Entries::iterator DestinationCache::find(const Database& db) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->second.db.get() == &db) return it;
  }
  return open_.end();
}

void DestinationCache::drop(Entries::iterator it) {
  std::unique_ptr<Database> db = std::move(it->second.db);
  open_.erase(it);
  db->flush(Durability::Synced);
}

void DestinationCache::finish(Database& db) {
  std::lock_guard lock(registry().mutex);
  auto it = find(db);
  if (it == open_.end()) return;
  try {
    db.flush(Durability::Deferred);
  } catch (...) {
    open_.erase(it);
    throw;
  }
  stateOf(it->first, it->second.state);
}

void DestinationCache::close(Database& db) {
  std::lock_guard lock(registry().mutex);
  auto it = find(db);
  if (it != open_.end()) open_.erase(it);
}

void DestinationCache::closeAll() {
  std::lock_guard lock(registry().mutex);
  std::exception_ptr first;
  while (!open_.empty()) {
    try {
      drop(open_.begin());
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace jet::sql
