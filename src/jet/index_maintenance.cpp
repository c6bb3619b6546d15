#include "jet/index_maintenance.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/index/btree.h"
#include "jet/index/collation.h"
#include "jet/index/index_key.h"
#include "jet/usage_map_writer.h"

namespace jet {
namespace {

// The key columns of one index and the row's values for them. A
// one-column key (the common case) refers to the row's value in place.
struct KeyParts {
  std::vector<KeyColumnSpec> specs;
  std::vector<std::string_view> names;
  std::vector<Value> copies;
  std::span<const Value> values;
  bool anyNull = false;
  bool allNull = true;
};

KeyParts keyParts(const TableDefinition& table, const RealIndexInfo& index, const Row& row) {
  static const Value kNull;
  KeyParts parts;
  parts.specs.reserve(index.columns.size());
  const Value* single = nullptr;
  for (const RealIndexColumn& key : index.columns) {
    auto it = std::find_if(table.columns.begin(), table.columns.end(),
                           [&](const ColumnInfo& c) { return c.number == key.columnNumber; });
    if (it == table.columns.end()) throw Error(err::kDatabaseCorrupt, "An index names a missing column.");
    size_t position = static_cast<size_t>(it - table.columns.begin());
    const Value& v = position < row.size() ? row[position] : kNull;
    if (v.isNull()) parts.anyNull = true;
    else parts.allNull = false;
    if (index.columns.size() == 1) single = &v;
    else parts.copies.push_back(v);
    parts.specs.push_back({it->def.type, !key.ascending});
    parts.names.push_back(it->def.name);
  }
  parts.values = single ? std::span<const Value>(single, 1) : std::span<const Value>(parts.copies);
  return parts;
}

// Whether the row has an entry in the index: an ignore-nulls index leaves
// out rows whose key columns are all Null.
bool hasEntry(const RealIndexInfo& index, const KeyParts& parts) {
  return !((index.flags & index_flag::kIgnoreNulls) && parts.allNull);
}

// A character the file cannot hold is reported with the column holding it.
std::vector<uint8_t> encode(Format format, const KeyParts& parts) {
  try {
    return encodeIndexKey(format, parts.specs, parts.values);
  } catch (const Error& e) {
    if (e.number() != err::kCannotEncode) throw;
    for (size_t i = 0; i < parts.values.size(); ++i) {
      if (!parts.values[i].isText()) continue;
      try {
        textIndexKey(format, parts.values[i].asText());
      } catch (const Error&) {
        throw Error(e.number(), e.description() + " (column '" + std::string(parts.names[i]) + "')");
      }
    }
    throw;
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> indexKeyOf(Format format, const TableDefinition& table,
                                               const RealIndexInfo& index, const Row& row,
                                               bool* anyNull) {
  KeyParts parts = keyParts(table, index, row);
  if (anyNull) *anyNull = parts.anyNull;
  if (!hasEntry(index, parts)) return std::nullopt;
  return encode(format, parts);
}

uint64_t keyPrefix(std::span<const uint8_t> key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < key.size() ? key[i] : 0);
  return prefix;
}

void SortedIndexEntries::add(std::span<const uint8_t> key, RowId row, bool anyNull) {
  entries_.push_back({keyPrefix(key), keys_.size(), static_cast<uint16_t>(key.size()), anyNull, row});
  keys_.insert(keys_.end(), key.begin(), key.end());
}

bool prefixedEntryLess(uint64_t prefixA, std::span<const uint8_t> keyA, RowId rowA, uint64_t prefixB,
                       std::span<const uint8_t> keyB, RowId rowB) {
  if (prefixA != prefixB) return prefixA < prefixB;
  // Equal prefixes of keys no longer than the prefix are equal keys.
  if (keyA.size() <= 8 && keyA.size() == keyB.size())
    return rowA.page != rowB.page ? rowA.page < rowB.page : rowA.row < rowB.row;
  return compareIndexEntries(keyA, rowA, keyB, rowB) < 0;
}

void SortedIndexEntries::sort() {
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    return prefixedEntryLess(a.prefix, keyOf(a), a.row, b.prefix, keyOf(b), b.row);
  });
}

bool SortedIndexEntries::repeatsKey(size_t k) const {
  const Entry& e = entries_[k];
  return k > 0 && !e.anyNull && std::ranges::equal(keyOf(e), keyOf(entries_[k - 1]));
}

IndexMaintenance::IndexMaintenance(PageStore& store, const TableDefinition& table)
    : store_(store), table_(table) {}

BTree indexTree(PageStore& store, const TableDefinition& table, const RealIndexInfo& index) {
  const Layout& layout = layoutFor(store.format());
  IndexPageListener listener;
  if (index.usedPagesPointer != 0) {
    uint32_t map = index.usedPagesPointer;
    listener.added = [&store, &layout, map](uint32_t page) {
      setPageInUsageMap(store, layout, map, page, true);
    };
    listener.removed = [&store, &layout, map](uint32_t page) {
      setPageInUsageMap(store, layout, map, page, false);
    };
  }
  return BTree(store, index.firstPage, table.firstPage(), std::move(listener));
}

Error duplicateKeyError(const TableDefinition& table, size_t realIndex) {
  std::string name = "index";
  for (const LogicalIndexInfo& logical : table.logicalIndexes)
    if (logical.realIndex == realIndex) name = "index '" + logical.name + "'";
  return Error(err::kDuplicateKey,
               "The changes you requested to the table were not successful because they would "
               "create duplicate values in the " + name + ".");
}

void IndexMaintenance::checkUnique(const Row& row, std::optional<RowId> self) const {
  for (size_t i = 0; i < table_.realIndexes.size(); ++i) {
    const RealIndexInfo& index = table_.realIndexes[i];
    if (!(index.flags & index_flag::kUnique)) continue;
    KeyParts parts = keyParts(table_, index, row);
    // Jet lets a unique index hold any number of keys with a Null in them.
    if (parts.anyNull) continue;
    std::vector<uint8_t> key = encode(store_.format(), parts);
    BTree tree = indexTree(store_, table_, index);
    auto cursor = tree.range(KeyRangeBound{key, true}, KeyRangeBound{key, true});
    while (cursor->next()) {
      if (cursor->entry().key != key) continue;
      if (self && cursor->entry().row == *self) continue;
      throw duplicateKeyError(table_, i);
    }
  }
}

void IndexMaintenance::add(const Row& row, RowId id) {
  for (const RealIndexInfo& index : table_.realIndexes) {
    KeyParts parts = keyParts(table_, index, row);
    if (!hasEntry(index, parts)) continue;
    bool unique = (index.flags & index_flag::kUnique) && !parts.anyNull;
    indexTree(store_, table_, index).insert(encode(store_.format(), parts), id, unique);
  }
}

void IndexMaintenance::remove(const Row& row, RowId id) {
  for (const RealIndexInfo& index : table_.realIndexes) {
    KeyParts parts = keyParts(table_, index, row);
    if (!hasEntry(index, parts)) continue;
    indexTree(store_, table_, index).remove(encode(store_.format(), parts), id);
  }
}

void IndexMaintenance::replace(const Row& before, const Row& after, RowId id) {
  for (const RealIndexInfo& index : table_.realIndexes) {
    KeyParts old = keyParts(table_, index, before);
    KeyParts now = keyParts(table_, index, after);
    std::vector<uint8_t> oldKey = encode(store_.format(), old);
    std::vector<uint8_t> newKey = encode(store_.format(), now);
    bool hadEntry = hasEntry(index, old);
    bool hasNew = hasEntry(index, now);
    if (hadEntry == hasNew && oldKey == newKey) continue;
    BTree tree = indexTree(store_, table_, index);
    if (hadEntry) tree.remove(oldKey, id);
    if (hasNew) tree.insert(newKey, id, false);
  }
}

}  // namespace jet
