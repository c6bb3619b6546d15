// B-tree index operations against an in-memory ordered multimap holding the
// same keys, in the same run: inserts in random and in ascending order,
// point and short range look-ups, removes in random order, and a bulk build
// against copying the sorted entries into a map. The tree works on page
// images (decode, change, encode) as it does over a file, so the ratio
// shows what the page format costs over a plain balanced tree.
//
// Usage: bench_index_btree [ENTRIES] [ROUNDS]. Best processor time of
// ROUNDS counts.
// Prints seconds and the ratio tree/reference per operation.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/jet/index/memory_page_store.h"
#include "jet/index/btree.h"
#include "jet/index/index_key.h"

namespace {

using jet::IndexRowEntry;
using Map = std::multimap<std::string, jet::RowId>;

// Entries in a short range look-up.
constexpr size_t kRangeLength = 50;

// Processor time of this process: other work on a busy machine inflates it
// far less than it inflates the wall clock.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double bestSeconds(int rounds, const std::function<void()>& setUp, const std::function<void()>& run) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    setUp();
    const double start = cpuSeconds();
    run();
    best = std::min(best, cpuSeconds() - start);
  }
  return best;
}

void report(const char* what, double ours, double reference) {
  std::printf("%-28s tree %8.4f s   multimap %8.4f s   ratio %6.1f\n", what, ours, reference,
              ours / reference);
  std::fflush(stdout);
}

std::string text(const std::vector<uint8_t>& key) { return std::string(key.begin(), key.end()); }

// A tree over its own in-memory store.
struct Tree {
  Tree() : store(jet::Format::Jet4) { jet::BTree::initializeEmpty(store, 1, 2); }
  jet::testing::MemoryPageStore store;
  jet::BTree tree{store, 1, 2};
};

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::mt19937 random(7);
  std::vector<IndexRowEntry> entries;
  const jet::KeyColumnSpec spec{jet::ColumnType::Text, false};
  for (size_t i = 0; i < count; ++i) {
    const jet::Value value = jet::Value::text("Customer " + std::to_string(random() % 100000));
    entries.push_back({jet::encodeIndexKey(jet::Format::Jet4, std::span(&spec, 1), std::span(&value, 1)),
                       jet::RowId{static_cast<uint32_t>(1000 + i / 100), static_cast<uint16_t>(i % 100)}});
  }
  std::vector<IndexRowEntry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), [](const IndexRowEntry& a, const IndexRowEntry& b) {
    return jet::compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
  });

  std::unique_ptr<Tree> tree;
  Map map;
  auto freshTree = [&] { tree = std::make_unique<Tree>(); };
  auto freshMap = [&] { map.clear(); };
  const double insertTree = bestSeconds(rounds, freshTree, [&] {
    for (const IndexRowEntry& e : entries) tree->tree.insert(e.key, e.row, false);
  });
  const double insertMap = bestSeconds(rounds, freshMap, [&] {
    for (const IndexRowEntry& e : entries) map.emplace(text(e.key), e.row);
  });
  report("insert (random order)", insertTree, insertMap);

  const double appendTree = bestSeconds(rounds, freshTree, [&] {
    for (const IndexRowEntry& e : sorted) tree->tree.insert(e.key, e.row, false);
  });
  const double appendMap = bestSeconds(rounds, freshMap, [&] {
    for (const IndexRowEntry& e : sorted) map.emplace_hint(map.end(), text(e.key), e.row);
  });
  report("insert (ascending)", appendTree, appendMap);

  size_t found = 0;
  const double lookupTree = bestSeconds(rounds, [] {}, [&] {
    for (const IndexRowEntry& e : entries) {
      const jet::KeyRangeBound bound{e.key, true};
      auto cursor = tree->tree.range(bound, bound);
      found += cursor->next() ? 1 : 0;
    }
  });
  const double lookupMap = bestSeconds(rounds, [] {}, [&] {
    for (const IndexRowEntry& e : entries) found += map.find(text(e.key)) != map.end() ? 1 : 0;
  });
  report("point look-up", lookupTree, lookupMap);

  size_t inRanges = 0;
  const size_t ranges = sorted.size() > kRangeLength ? sorted.size() / 10 : 0;
  const double rangeTree = bestSeconds(rounds, [] {}, [&] {
    for (size_t i = 0; i < ranges; ++i) {
      const size_t first = (i * 7919) % (sorted.size() - kRangeLength);
      auto cursor = tree->tree.range(jet::KeyRangeBound{sorted[first].key, true},
                                     jet::KeyRangeBound{sorted[first + kRangeLength].key, true});
      while (cursor->next()) ++inRanges;
    }
  });
  const double rangeMap = bestSeconds(rounds, [] {}, [&] {
    for (size_t i = 0; i < ranges; ++i) {
      const size_t first = (i * 7919) % (sorted.size() - kRangeLength);
      const auto end = map.upper_bound(text(sorted[first + kRangeLength].key));
      for (auto it = map.lower_bound(text(sorted[first].key)); it != end; ++it) ++inRanges;
    }
  });
  report("range look-up (50 entries)", rangeTree, rangeMap);

  std::vector<IndexRowEntry> removeOrder = entries;
  std::shuffle(removeOrder.begin(), removeOrder.end(), random);
  const double removeTree = bestSeconds(
      rounds,
      [&] {
        freshTree();
        for (const IndexRowEntry& e : sorted) tree->tree.insert(e.key, e.row, false);
      },
      [&] {
        for (const IndexRowEntry& e : removeOrder) found += tree->tree.remove(e.key, e.row) ? 1 : 0;
      });
  const double removeMap = bestSeconds(
      rounds,
      [&] {
        freshMap();
        for (const IndexRowEntry& e : sorted) map.emplace_hint(map.end(), text(e.key), e.row);
      },
      [&] {
        for (const IndexRowEntry& e : removeOrder) {
          auto [it, end] = map.equal_range(text(e.key));
          while (it != end && !(it->second == e.row)) ++it;
          if (it != end) {
            map.erase(it);
            ++found;
          }
        }
      });
  report("remove (random order)", removeTree, removeMap);

  const double buildTree = bestSeconds(rounds, [] {}, [&] {
    jet::testing::MemoryPageStore fresh(jet::Format::Jet4);
    jet::BTree(fresh, 1, 2).build(sorted);
  });
  const double buildMap = bestSeconds(rounds, [] {}, [&] {
    Map built;
    for (const IndexRowEntry& e : sorted) built.emplace_hint(built.end(), text(e.key), e.row);
  });
  report("bulk build (sorted input)", buildTree, buildMap);
  std::printf("(%zu entries, %zu look-ups and removes found, %zu entries in ranges)\n", count, found, inRanges);
  return found == 0 ? 1 : 0;
}
