// Sorting index entries that carry numbers standing for the start of their
// key (the first eight key bytes, big-endian, as keyPrefix gives them, and
// maybe the next eight as another): a most-significant-digit radix sort on
// the numbers, one byte at a time and in place, leaves to the comparison
// only runs of entries whose numbers tie, or that are few. Sorting millions
// of entries then reads each entry a few times instead of comparing it
// some twenty times.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace jet {

namespace prefix_sort_detail {

// Runs this short go to the comparison.
inline constexpr size_t kCompared = 48;

// Sorts by byte `level` of the numbers on (byte 8 * w + i is byte i of
// number w, the most significant first).
template <typename T, typename Prefix, typename Less>
void sortFrom(T* first, T* last, size_t level, size_t levels, const Prefix& prefix, const Less& less) {
  for (;;) {
    const auto n = static_cast<size_t>(last - first);
    if (n < kCompared || level == levels) {
      std::sort(first, last, less);
      return;
    }
    const size_t word = level / 8;
    const auto shift = static_cast<unsigned>(56 - 8 * (level % 8));
    const auto digit = [&](const T& e) { return static_cast<unsigned>(prefix(e, word) >> shift) & 0xFFu; };
    size_t count[256] = {};
    for (const T* p = first; p != last; ++p) ++count[digit(*p)];
    // A byte all entries share (a key's leading flag byte, the high bytes
    // of a number) orders nothing: on to the next.
    if (count[digit(*first)] == n) {
      ++level;
      continue;
    }
    size_t next[256], end[256];
    size_t at = 0;
    for (unsigned b = 0; b < 256; ++b) {
      next[b] = at;
      at += count[b];
      end[b] = at;
    }
    // Each entry out of its bucket's place swaps into the next free place
    // of its own bucket, until the place holds one that belongs there.
    for (unsigned b = 0; b < 256; ++b) {
      while (next[b] < end[b]) {
        T& e = first[next[b]];
        const unsigned d = digit(e);
        if (d == b) ++next[b];
        else std::swap(e, first[next[d]++]);
      }
    }
    size_t from = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (count[b] > 1) sortFrom(first + from, first + from + count[b], level + 1, levels, prefix, less);
      from += count[b];
    }
    return;
  }
}

}  // namespace prefix_sort_detail

// Sorts [first, last) into the order std::sort(first, last, less) gives,
// each entry carrying `words` numbers, prefix(e, 0) .. prefix(e, words - 1).
// REQUIRES: `less` is a strict total order of the entries (no two equal, as
// index entries, each naming its row, are) that orders by the numbers
// first, as a sequence: entries whose numbers differ compare as the first
// numbers that differ do.
template <typename T, typename Prefix, typename Less>
void sortByPrefix(T* first, T* last, size_t words, const Prefix& prefix, const Less& less) {
  prefix_sort_detail::sortFrom(first, last, 0, 8 * words, prefix, less);
}

}  // namespace jet
