/*
 * Turns rows into index keys and keeps each real index's B-tree in step as a table's rows are
 * added, removed or changed. IndexKeyMaker maps an index's columns to row positions once, and
 * build then encodes any number of rows into one reused buffer. indexTree opens an index's B-tree
 * with a page listener that keeps the index's usage map current. IndexMaintenance goes through
 * every real index of the table: checkUnique probes unique trees before a write, add and remove
 * insert or drop the row's entry, and replace touches only indexes whose key or presence changed.
 * keyPrefix and SortedIndexEntries support bulk sorting of entries.
 */
#include "jet/index_maintenance.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/index/btree.h"
#include "jet/index/index_key.h"
#include "jet/prefix_sort.h"
#include "jet/usage_map_writer.h"

namespace jet {

// Index columns are matched to table columns by column number, not by position. The stored
// position is the column's offset in table.columns, and build uses it directly as the row
// position. A descending column is recorded by negating `ascending` in the spec. The name pointer
// points into `table`.
IndexKeyMaker::IndexKeyMaker(const TableDefinition& table, const RealIndexInfo& index)
    : ignoreNulls_((index.flags & index_flag::kIgnoreNulls) != 0) {
  columns_.reserve(index.columns.size());
  for (const RealIndexColumn& key : index.columns) {
    auto it = std::find_if(table.columns.begin(), table.columns.end(),
                           [&](const ColumnInfo& c) { return c.number == key.columnNumber; });
    if (it == table.columns.end()) throw Error(err::kDatabaseCorrupt, "An index names a missing column.");
    columns_.push_back({static_cast<size_t>(it - table.columns.begin()), {it->def.type, !key.ascending}, &it->def.name});
  }
}

bool IndexKeyMaker::build(Format format, const Row& row, std::vector<uint8_t>& key, bool* anyNull) const {
  // A row shorter than a stored position is keyed as if the missing column held kNull, a
  // default-constructed Value.
  static const Value kNull;
  key.clear();
  bool someNull = false, allNull = true;
  for (const KeyColumn& c : columns_) {
    const Value& v = c.position < row.size() ? row[c.position] : kNull;
    if (v.isNull()) someNull = true;
    else allNull = false;
    appendNamedKeyColumn(format, c.spec, *c.name, v, key);
  }
  // The size check runs once, on the complete key.
  checkIndexKeySize(format, key.size());
  if (anyNull) *anyNull = someNull;
  // Example for a two-column ignore-nulls index: row (Null, 5) returns true with anyNull true, and
  // row (Null, Null) returns false. In both cases the key buffer is still filled.
  return !(ignoreNulls_ && allNull);
}

std::optional<std::vector<uint8_t>> indexKeyOf(Format format, const TableDefinition& table,
                                               const RealIndexInfo& index, const Row& row,
                                               bool* anyNull) {
  std::vector<uint8_t> key;
  // Builds a new maker on each call, so callers that key many rows keep their own IndexKeyMaker
  // instead.
  if (!IndexKeyMaker(table, index).build(format, row, key, anyNull)) return std::nullopt;
  return key;
}

// Copying the first eight bytes and byte-swapping them on a little-endian host gives a number
// whose order matches the bytes' lexicographic order.
uint64_t keyPrefix(std::span<const uint8_t> key) {
  uint64_t prefix = 0;
  if (key.size() >= 8) {
    std::memcpy(&prefix, key.data(), 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(prefix) : prefix;
  }
  // Shorter keys are assembled byte by byte and zero-padded. For example, {0x01, 0x02} becomes
  // 0x0102000000000000, the same prefix as {0x01, 0x02, 0x00}, which is why equal prefixes alone
  // do not settle order.
  for (size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < key.size() ? key[i] : 0);
  return prefix;
}

void SortedIndexEntries::add(std::span<const uint8_t> key, RowId row, bool anyNull) {
  // The key is recorded as an offset into keys_, taken before the append, so entries stay valid
  // when keys_ reallocates.
  entries_.push_back({keyPrefix(key), keys_.size(), static_cast<uint16_t>(key.size()), anyNull, row});
  keys_.insert(keys_.end(), key.begin(), key.end());
}

bool prefixedEntryLess(uint64_t prefixA, std::span<const uint8_t> keyA, RowId rowA, uint64_t prefixB,
                       std::span<const uint8_t> keyB, RowId rowB) {
  if (prefixA != prefixB) return prefixA < prefixB;
  // Equal prefixes of keys no longer than the prefix are equal keys.
  if (keyA.size() <= 8 && keyA.size() == keyB.size())
    return rowA.page != rowB.page ? rowA.page < rowB.page : rowA.row < rowB.row;
  // Longer keys, or short keys of different lengths, fall back to comparing the full keys and row
  // ids.
  return compareIndexEntries(keyA, rowA, keyB, rowB) < 0;
}

void SortedIndexEntries::sort() {
  sortByPrefix(entries_.data(), entries_.data() + entries_.size(), 1,
               [](const Entry& e, size_t) { return e.prefix; }, [this](const Entry& a, const Entry& b) {
                 return prefixedEntryLess(a.prefix, keyOf(a), a.row, b.prefix, keyOf(b), b.row);
               });
}

bool SortedIndexEntries::repeatsKey(size_t k) const {
  const Entry& e = entries_[k];
  // Only the immediately preceding entry is compared, which relies on sort() having placed equal
  // keys next to each other. Entry 0 and any entry with a Null column never count as repeats.
  return k > 0 && !e.anyNull && std::ranges::equal(keyOf(e), keyOf(entries_[k - 1]));
}

IndexMaintenance::IndexMaintenance(PageStore& store, const TableDefinition& table)
    : store_(store), table_(table) {}

BTree indexTree(PageStore& store, const TableDefinition& table, const RealIndexInfo& index) {
  const Layout& layout = layoutFor(store.format());
  IndexPageListener listener;
  // With a zero usedPagesPointer the listener stays empty, and the tree's page changes go
  // unrecorded.
  if (index.usedPagesPointer != 0) {
    uint32_t map = index.usedPagesPointer;
    // The lambdas hold a reference to `store`, so the store must outlive the returned tree.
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
  // When several logical indexes share the real index, the last one listed names the error. When
  // none does, the plain word "index" is used.
  for (const LogicalIndexInfo& logical : table.logicalIndexes)
    if (logical.realIndex == realIndex) name = "index '" + logical.name + "'";
  return Error(err::kDuplicateKey,
               "The changes you requested to the table were not successful because they would "
               "create duplicate values in the " + name + ".");
}

void IndexMaintenance::checkUnique(const Row& row, std::optional<RowId> self) const {
  std::vector<uint8_t> key;
  for (size_t i = 0; i < table_.realIndexes.size(); ++i) {
    const RealIndexInfo& index = table_.realIndexes[i];
    if (!(index.flags & index_flag::kUnique)) continue;
    bool anyNull = false;
    // build's return value is not needed here: a row left out of an ignore-nulls index has every
    // key column Null, so anyNull is set and the row is skipped below.
    IndexKeyMaker(table_, index).build(store_.format(), row, key, &anyNull);
    // Jet lets a unique index hold any number of keys with a Null in them.
    if (anyNull) continue;
    BTree tree = indexTree(store_, table_, index);
    auto cursor = tree.range(KeyRangeBound{key, true}, KeyRangeBound{key, true});
    while (cursor->next()) {
      // Each entry the range yields is compared again byte for byte, and only an exact match
      // counts as a duplicate.
      if (cursor->entry().key != key) continue;
      // During an update, the row's own current entry is not a conflict.
      if (self && cursor->entry().row == *self) continue;
      throw duplicateKeyError(table_, i);
    }
  }
}

void IndexMaintenance::add(const Row& row, RowId id) {
  std::vector<uint8_t> key;
  for (const RealIndexInfo& index : table_.realIndexes) {
    bool anyNull = false;
    if (!IndexKeyMaker(table_, index).build(store_.format(), row, key, &anyNull)) continue;
    // Asking the tree for a unique insert only when no key column is Null lets Null-bearing keys
    // repeat in a unique index.
    bool unique = (index.flags & index_flag::kUnique) && !anyNull;
    indexTree(store_, table_, index).insert(key, id, unique);
  }
}

void IndexMaintenance::remove(const Row& row, RowId id) {
  std::vector<uint8_t> key;
  for (const RealIndexInfo& index : table_.realIndexes) {
    // The key is built the same way add built it, so the entry removed is the one add inserted.
    // Rows absent from an ignore-nulls index are skipped.
    if (!IndexKeyMaker(table_, index).build(store_.format(), row, key)) continue;
    indexTree(store_, table_, index).remove(key, id);
  }
}

void IndexMaintenance::replace(const Row& before, const Row& after, RowId id) {
  std::vector<uint8_t> oldKey, newKey;
  for (const RealIndexInfo& index : table_.realIndexes) {
    const IndexKeyMaker maker(table_, index);
    bool hadEntry = maker.build(store_.format(), before, oldKey);
    bool hasNew = maker.build(store_.format(), after, newKey);
    // When the row's presence in the index and its key bytes are both unchanged, the tree is not
    // opened at all.
    if (hadEntry == hasNew && oldKey == newKey) continue;
    BTree tree = indexTree(store_, table_, index);
    if (hadEntry) tree.remove(oldKey, id);
    // The insert does not enforce uniqueness. checkUnique, given this row's id as `self`, is the
    // check that covers the new key.
    if (hasNew) tree.insert(newKey, id, false);
  }
}

}  // namespace jet
