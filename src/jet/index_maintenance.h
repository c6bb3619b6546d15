// Keeping a table's indexes in step with a row change: one B-tree per real
// index, each entry the key of the row's indexed columns and the row's id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/index/btree.h"
#include "jet/index/index_key.h"
#include "jet/page_store.h"
#include "jet/tdef.h"

namespace jet {

// How one real index keys a row: the row positions of its key columns and
// their order, found once for any number of rows.
class IndexKeyMaker {
 public:
  // Raises 3049 when the index names a column the table lacks.
  // REQUIRES: `table` outlives the maker.
  IndexKeyMaker(const TableDefinition& table, const RealIndexInfo& index);

  // Builds the key of `row` into `key`, replacing what it held (a caller
  // keying row after row passes the same buffer and allocates nothing).
  // Returns whether the row has an entry in the index: an ignore-nulls
  // index leaves out rows whose key columns are all Null. `anyNull`
  // receives whether a key column is Null (a unique index lets such keys
  // repeat). Raises what encodeIndexKey raises, a character the file
  // cannot hold reported with the column holding it.
  bool build(Format format, const Row& row, std::vector<uint8_t>& key, bool* anyNull = nullptr) const;

 private:
  struct KeyColumn {
    size_t position;  // in the row
    KeyColumnSpec spec;
    const std::string* name;
  };
  std::vector<KeyColumn> columns_;
  bool ignoreNulls_;
};

// The key row `row` has in real index `index`, or nullopt when the row has
// no entry there (see IndexKeyMaker::build).
std::optional<std::vector<uint8_t>> indexKeyOf(Format format, const TableDefinition& table,
                                               const RealIndexInfo& index, const Row& row,
                                               bool* anyNull = nullptr);

// The first eight bytes of an index key as a big-endian number, zero-padded.
// Keys whose numbers differ compare as the numbers do, so a sort of many
// entries compares key bytes only where the numbers tie.
uint64_t keyPrefix(std::span<const uint8_t> key);

// Index order of two entries whose keys' prefixes (keyPrefix) are given
// beside them: numbers first, key bytes only where those tie.
bool prefixedEntryLess(uint64_t prefixA, std::span<const uint8_t> keyA, RowId rowA, uint64_t prefixB,
                       std::span<const uint8_t> keyB, RowId rowB);

// Index entries gathered from rows and sorted as an index holds them, for
// building or verifying a whole index at once. The keys share one buffer,
// and each entry carries its key's first eight bytes as a number (keyPrefix):
// sorting millions of entries then compares numbers, and key bytes only
// where those tie.
class SortedIndexEntries {
 public:
  struct Entry {
    uint64_t prefix;
    size_t keyAt;
    uint16_t keyLength;
    bool anyNull;  // a key column is Null (a unique index lets such keys repeat)
    RowId row;
  };

  void add(std::span<const uint8_t> key, RowId row, bool anyNull);
  // Puts the entries in index order: by key, then by row id.
  void sort();

  const std::vector<Entry>& entries() const { return entries_; }
  std::span<const uint8_t> keyOf(const Entry& e) const { return {keys_.data() + e.keyAt, e.keyLength}; }
  // Whether sorted entry k repeats the key of entry k - 1 where a unique
  // index refuses it (neither key holds a Null).
  bool repeatsKey(size_t k) const;

 private:
  std::vector<Entry> entries_;
  std::vector<uint8_t> keys_;
};

// The B-tree of real index `index`, keeping the index's usage map in step
// with the pages it takes and gives back.
BTree indexTree(PageStore& store, const TableDefinition& table, const RealIndexInfo& index);

// Error 3022 naming the logical index over real index `realIndex`.
Error duplicateKeyError(const TableDefinition& table, size_t realIndex);

class IndexMaintenance {
 public:
  // `table` is the definition the TDEF pages hold. It stays as it is: a
  // B-tree's root keeps its page number.
  IndexMaintenance(PageStore& store, const TableDefinition& table);

  // Raises 3022 when a unique index already holds the key `row` would take
  // (ignoring the entry of row `self`, the row being updated).
  void checkUnique(const Row& row, std::optional<RowId> self) const;
  // Adds the row's entries. A unique index meeting the key again raises
  // 3022 (keys with a Null in them may repeat); entries added to other
  // indexes before stay, so the caller rolls the change back.
  void add(const Row& row, RowId id);
  void remove(const Row& row, RowId id);
  // Moves the entries whose key changed between `before` and `after`.
  void replace(const Row& before, const Row& after, RowId id);

 private:
  PageStore& store_;
  const TableDefinition& table_;
};

}  // namespace jet
