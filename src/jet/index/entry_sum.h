// A multiset of index entries summed to compare two lists of entries in one
// pass each, without holding either: what the rows of a table call for and
// what an index stores.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "jet/database.h"

namespace jet {

// A multiset of index entries, held as their number and the sum of a hash
// of each entry: two lists of entries hold the same entries, in whatever
// order, when both agree (but for a chance of 1 in 2^64). The hash mixes
// key and row together, so that entries whose keys and rows are swapped
// between them do not sum the same.
class EntrySum {
 public:
  void add(std::span<const uint8_t> key, RowId row) {
    // The key eight bytes at a time, the last word zero-padded (the length
    // tells it apart). Each step is one-to-one in `h` for a given word, so
    // keys of one length that differ in one word never hash the same.
    // Whole words are loaded at once and the last, partial one byte by
    // byte: a copy of a length known only at run time would be a call.
    uint64_t h = key.size();
    const uint8_t* bytes = key.data();
    size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      h = step(h, word);
    }
    if (at < key.size()) {
      uint64_t word = 0;
      for (size_t i = 0; at + i < key.size(); ++i) word |= uint64_t{bytes[at + i]} << (8 * i);
      h = step(h, word);
    }
    sum_ += mix(h ^ mix(uint64_t{row.page} << 16 | row.row));
    ++count_;
  }
  // Adds the entries of `other`: the sum of two lists is that of the two
  // joined, so lists summed apart, as shares of a scan are, add up.
  EntrySum& operator+=(const EntrySum& other) {
    sum_ += other.sum_;
    count_ += other.count_;
    return *this;
  }
  uint64_t count() const { return count_; }
  friend bool operator==(const EntrySum&, const EntrySum&) = default;

 private:
  static uint64_t step(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0x9e3779b97f4a7c15;
    return h ^ (h >> 32);
  }

  // The finalizer of SplitMix64: every input bit reaches every output bit.
  static uint64_t mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
  }

  uint64_t sum_ = 0;
  uint64_t count_ = 0;
};

}  // namespace jet
