// Equality look-ups into a table column that has no usable index.
//
// Builders run the same statement shape many times (one look-up per item,
// one copy per customer). Without an index each run would read the whole
// table; instead, the second request for a (table, column) pair builds a
// map from the column's values to row ids in one scan, and later requests
// read only the matching rows. The map is dropped when the executor writes
// to the table, and is not trusted when the table's row count has changed
// since it was built.
#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include "jet/database.h"
#include "jet/sql/value_ops.h"

namespace jet::sql {

class LookupCache {
 public:
  explicit LookupCache(TextCompare compare) : compare_(std::move(compare)) {}

  // Row ids (in scan order) of rows whose `column` equals `value`, or null
  // when no map exists yet for the pair (the caller then scans).
  const std::vector<RowId>* find(const Table& table, int column, const Value& value);
  // Forgets every map of `table`.
  void invalidate(const Table& table);

 private:
  struct Less {
    const TextCompare* compare;
    bool operator()(const Value& a, const Value& b) const;
  };
  using ValueMap = std::map<Value, std::vector<RowId>, Less>;
  struct Entry {
    int requests = 0;
    uint32_t rowCount = 0;
    std::unique_ptr<ValueMap> map;
  };
  void build(const Table& table, int column, Entry& entry);

  TextCompare compare_;
  std::unordered_map<uint64_t, std::unordered_map<int, Entry>> entries_;  // by Table::instance()
};

}  // namespace jet::sql
