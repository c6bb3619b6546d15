/*
 * Keeps, per table instance and column, a map from value to row ids. find builds the map on the
 * second request and drops it when the table's row count has changed; invalidate also drops it.
 */
#include "jet/sql/lookup_cache.h"

namespace jet::sql {

bool LookupCache::Less::operator()(const Value& a, const Value& b) const {
  return compareForSort(a, b, *compare) < 0;
}

void LookupCache::build(const Table& table, int column, Entry& entry) {
  auto map = std::make_unique<ValueMap>(Less{&compare_});
  auto cursor = table.scan();
  cursor->limitColumns({static_cast<uint16_t>(column)}, {});
  while (cursor->next()) {
    const Value& v = cursor->row()[static_cast<size_t>(column)];
    // Null values are left out of the map.
    if (!v.isNull()) (*map)[v].push_back(cursor->rowId());
  }
  entry.map = std::move(map);
  entry.rowCount = table.rowCount();
}

const std::vector<RowId>* LookupCache::find(const Table& table, int column, const Value& value) {
  Entry& entry = entries_[table.instance()][column];
  // After a row-count change the map is rebuilt within the same call, because requests has already
  // counted past one.
  if (entry.map && entry.rowCount != table.rowCount()) entry.map.reset();
  if (!entry.map) {
    if (++entry.requests < 2) return nullptr;
    build(table, column, entry);
  }
  // A value with no rows gets this empty vector, so callers can tell "no match" apart from null,
  // which means "no map yet".
  static const std::vector<RowId> kNone;
  auto it = entry.map->find(value);
  return it == entry.map->end() ? &kNone : &it->second;
}

void LookupCache::invalidate(const Table& table) { entries_.erase(table.instance()); }

}  // namespace jet::sql
