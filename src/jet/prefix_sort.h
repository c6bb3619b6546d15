// Sorting index entries that carry numbers standing for the start of their
// key (the first eight key bytes, big-endian, as keyPrefix gives them, and
// maybe the next eight as another): a most-significant-digit radix sort on
// the numbers, one byte at a time and in place, leaves to the comparison
// only runs of entries whose numbers tie, or that are few. Sorting millions
// of entries then reads each entry a few times instead of comparing it
// some twenty times.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <utility>
#include <vector>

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

// Runs work(t) for every t in [0, threads), t = 0 in the calling thread and
// the others in threads of their own; returns when all are done, raising
// what the first of them raised.
template <typename Work>
void runInThreads(size_t threads, const Work& work) {
  std::vector<std::future<void>> others;
  for (size_t t = 1; t < threads; ++t) others.push_back(std::async(std::launch::async, [&work, t] { work(t); }));
  work(0);
  for (std::future<void>& other : others) other.get();
}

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

// Sorts the entries of `parts`, taken one after another, into out[0, n)
// (n their total) in the order sortByPrefix gives, in up to `threads`
// threads. Entries sampled at even steps and sorted give the bounds of 256
// buckets of about the same size whatever the keys (many of them alike, a
// few Nulls before all the rest): each thread counts the entries of its
// share per bucket, then puts them in their bucket's place in `out`, and
// the buckets are sorted apart from one another, as many at a time as
// there are threads. Threads pay off from some hundred thousand entries
// on; the caller says how many to use.
// REQUIRES: as sortByPrefix.
template <typename T, typename Prefix, typename Less>
void sortByPrefixInto(std::span<const std::span<const T>> parts, T* out, size_t words, const Prefix& prefix,
                      const Less& less, size_t threads) {
  constexpr size_t kBuckets = 256;
  constexpr size_t kSamplesPerBucket = 16;
  std::vector<size_t> partStarts{0};
  for (std::span<const T> part : parts) partStarts.push_back(partStarts.back() + part.size());
  const size_t n = partStarts.back();
  const auto partOf = [&](size_t at) {
    return static_cast<size_t>(std::upper_bound(partStarts.begin(), partStarts.end(), at) - partStarts.begin()) - 1;
  };
  // Entries [from, to) of all the parts, one after another, with their
  // positions.
  const auto forEach = [&](size_t from, size_t to, const auto& visit) {
    for (size_t p = partOf(from), at = from; at < to; ++p) {
      const size_t end = std::min(to, partStarts[p + 1]);
      for (const T* e = parts[p].data() + (at - partStarts[p]); at < end; ++at, ++e) visit(*e, at);
    }
  };
  if (threads <= 1 || n < kBuckets * kSamplesPerBucket) {
    forEach(0, n, [out](const T& e, size_t at) { out[at] = e; });
    sortByPrefix(out, out + n, words, prefix, less);
    return;
  }

  std::vector<T> sample;
  sample.reserve(kBuckets * kSamplesPerBucket);
  for (size_t i = 0; i < kBuckets * kSamplesPerBucket; ++i) {
    const size_t at = i * n / (kBuckets * kSamplesPerBucket);
    const size_t p = partOf(at);
    sample.push_back(parts[p][at - partStarts[p]]);
  }
  std::sort(sample.begin(), sample.end(), less);
  // Bucket b takes the entries from bound b - 1 (the first bucket: from
  // the start) up to bound b, not included.
  std::vector<T> bounds;
  for (size_t b = 1; b < kBuckets; ++b) bounds.push_back(sample[b * kSamplesPerBucket]);
  const auto shareOf = [&](size_t t) { return std::pair{n * t / threads, n * (t + 1) / threads}; };

  // Per thread and bucket, the entries of the thread's share in the
  // bucket; then where the next of them goes.
  const auto bucketOf = std::make_unique_for_overwrite<uint8_t[]>(n);
  std::vector<std::vector<size_t>> places(threads);
  runInThreads(threads, [&](size_t t) {
    std::vector<size_t>& count = places[t];
    count.assign(kBuckets, 0);
    const auto [from, to] = shareOf(t);
    forEach(from, to, [&](const T& e, size_t at) {
      const auto b = static_cast<uint8_t>(std::upper_bound(bounds.begin(), bounds.end(), e, less) - bounds.begin());
      bucketOf[at] = b;
      ++count[b];
    });
  });
  std::vector<size_t> bucketStarts(kBuckets + 1);
  size_t at = 0;
  for (size_t b = 0; b < kBuckets; ++b) {
    bucketStarts[b] = at;
    for (std::vector<size_t>& next : places) {
      const size_t count = next[b];
      next[b] = at;
      at += count;
    }
  }
  bucketStarts[kBuckets] = at;
  runInThreads(threads, [&](size_t t) {
    std::vector<size_t>& next = places[t];
    const auto [from, to] = shareOf(t);
    forEach(from, to, [&](const T& e, size_t at) { out[next[bucketOf[at]]++] = e; });
  });

  // The entries of a bucket between two bounds share the bytes the bounds
  // share: the bucket's sort goes on from the first byte they differ in.
  const auto sharedBytes = [&](const T& low, const T& high) {
    size_t bytes = 0;
    for (size_t w = 0; w < words; ++w) {
      const uint64_t differing = prefix(low, w) ^ prefix(high, w);
      if (differing != 0) return bytes + static_cast<size_t>(__builtin_clzll(differing)) / 8;
      bytes += 8;
    }
    return bytes;
  };
  std::atomic<size_t> nextBucket{0};
  runInThreads(threads, [&](size_t) {
    for (size_t b; (b = nextBucket++) < kBuckets;) {
      const size_t level = b == 0 || b + 1 == kBuckets ? 0 : sharedBytes(bounds[b - 1], bounds[b]);
      prefix_sort_detail::sortFrom(out + bucketStarts[b], out + bucketStarts[b + 1], level, 8 * words, prefix, less);
    }
  });
}

}  // namespace jet
