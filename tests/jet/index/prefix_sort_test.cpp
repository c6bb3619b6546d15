// The radix sort of index entries on their key prefixes puts them in
// exactly the order std::sort gives with the index order
// (prefixedEntryLess): keys of every length, many sharing a prefix, long
// keys that tie in their first eight bytes, runs long and short. So does
// the sort of entries gathered in parts, in threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "jet/index_maintenance.h"
#include "jet/prefix_sort.h"

namespace {

struct Entry {
  uint64_t prefix;
  std::vector<uint8_t> key;
  jet::RowId row;
};

bool less(const Entry& a, const Entry& b) {
  return jet::prefixedEntryLess(a.prefix, a.key, a.row, b.prefix, b.key, b.row);
}

std::vector<Entry> entries(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  // Few distinct bytes, so that keys often share their start, and a key
  // that is another's proper prefix is common.
  std::uniform_int_distribution<int> length(0, 20), byte(0, 3), page(1, 500), row(0, 255);
  std::vector<Entry> out(count);
  for (Entry& e : out) {
    e.key.resize(static_cast<size_t>(length(random)));
    e.key.insert(e.key.begin(), 0x7F);
    for (size_t i = 1; i < e.key.size(); ++i) e.key[i] = static_cast<uint8_t>(byte(random) * 0x55);
    e.prefix = jet::keyPrefix(e.key);
    e.row = {static_cast<uint32_t>(page(random)), static_cast<uint16_t>(row(random))};
  }
  return out;
}

TEST(PrefixSortTest, GivesTheOrderOfTheComparison) {
  for (size_t count : {0u, 1u, 7u, 47u, 48u, 1000u, 60000u}) {
    SCOPED_TRACE(count);
    std::vector<Entry> sorted = entries(count, static_cast<uint32_t>(count));
    std::vector<Entry> radix = sorted;
    std::sort(sorted.begin(), sorted.end(), less);
    jet::sortByPrefix(radix.data(), radix.data() + radix.size(), 1, [](const Entry& e, size_t) { return e.prefix; },
                      less);
    ASSERT_EQ(radix.size(), sorted.size());
    for (size_t i = 0; i < radix.size(); ++i) {
      ASSERT_EQ(radix[i].key, sorted[i].key) << i;
      ASSERT_EQ(radix[i].row.page, sorted[i].row.page) << i;
      ASSERT_EQ(radix[i].row.row, sorted[i].row.row) << i;
    }
  }
}

// Entries in parts of every size (empty ones among them) sorted in
// threads, on two numbers (the key's first 16 bytes), come out in the
// comparison's order: keys few and alike, and a few Nulls (a lone 0x00)
// before all the others, which leave a sort on the leading bits with one
// bucket for nearly everything.
TEST(PrefixSortTest, PartsSortedInThreadsGiveTheOrderOfTheComparison) {
  const auto prefix = [](const Entry& e, size_t word) {
    return word == 0 ? e.prefix : e.key.size() > 8 ? jet::keyPrefix(std::span(e.key).subspan(8)) : 0;
  };
  for (size_t count : {0u, 100u, 4095u, 4096u, 60000u}) {
    for (size_t threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << count << " entries, " << threads << " threads");
      std::vector<Entry> all = entries(count, static_cast<uint32_t>(count + threads));
      for (size_t i = 0; i < all.size(); i += 97) {
        all[i].key = {0x00};
        all[i].prefix = jet::keyPrefix(all[i].key);
      }
      std::vector<std::span<const Entry>> parts;
      std::mt19937 random(static_cast<uint32_t>(threads));
      for (size_t at = 0; at < all.size() || parts.empty();) {
        const size_t size = std::min(all.size() - at, std::uniform_int_distribution<size_t>(0, 9000)(random));
        parts.emplace_back(all.data() + at, size);
        at += size;
      }
      std::vector<Entry> sorted(all.size());
      jet::sortByPrefixInto<Entry>(parts, sorted.data(), 2, prefix, less, threads);
      std::sort(all.begin(), all.end(), less);
      for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(sorted[i].key, all[i].key) << i;
        ASSERT_EQ(sorted[i].row, all[i].row) << i;
      }
    }
  }
}

}  // namespace
