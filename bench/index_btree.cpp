// B-tree index operations against an in-memory ordered multimap holding the
// same keys, in the same run: inserts in random order, point look-ups, and
// a bulk build against sorting the entries. The tree works on page images
// (decode, change, encode) as it does over a file, so the ratio shows what
// the page format costs over a plain balanced tree.
//
// Usage: bench_index_btree [ENTRIES] [ROUNDS]. Best time of ROUNDS counts.
// Prints seconds and the ratio tree/reference per operation.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

double bestSeconds(int rounds, const std::function<void()>& run) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void report(const char* what, double ours, double reference) {
  std::printf("%-28s tree %8.4f s   multimap %8.4f s   ratio %6.1f\n", what, ours, reference,
              ours / reference);
}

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
  using Map = std::multimap<std::string, jet::RowId>;
  auto text = [](const std::vector<uint8_t>& key) { return std::string(key.begin(), key.end()); };

  const double insertTree = bestSeconds(rounds, [&] {
    jet::testing::MemoryPageStore store(jet::Format::Jet4);
    jet::BTree::initializeEmpty(store, 1, 2);
    jet::BTree tree(store, 1, 2);
    for (const IndexRowEntry& e : entries) tree.insert(e.key, e.row, false);
  });
  const double insertMap = bestSeconds(rounds, [&] {
    Map map;
    for (const IndexRowEntry& e : entries) map.emplace(text(e.key), e.row);
  });
  report("insert (random order)", insertTree, insertMap);

  jet::testing::MemoryPageStore store(jet::Format::Jet4);
  jet::BTree::initializeEmpty(store, 1, 2);
  jet::BTree tree(store, 1, 2);
  Map map;
  for (const IndexRowEntry& e : entries) {
    tree.insert(e.key, e.row, false);
    map.emplace(text(e.key), e.row);
  }
  size_t found = 0;
  const double lookupTree = bestSeconds(rounds, [&] {
    for (const IndexRowEntry& e : entries) {
      const jet::KeyRangeBound bound{e.key, true};
      auto cursor = tree.range(bound, bound);
      found += cursor->next() ? 1 : 0;
    }
  });
  const double lookupMap = bestSeconds(rounds, [&] {
    for (const IndexRowEntry& e : entries) found += map.find(text(e.key)) != map.end() ? 1 : 0;
  });
  report("point look-up", lookupTree, lookupMap);

  std::vector<IndexRowEntry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), [](const IndexRowEntry& a, const IndexRowEntry& b) {
    return jet::compareIndexEntries(a.key, a.row, b.key, b.row) < 0;
  });
  const double buildTree = bestSeconds(rounds, [&] {
    jet::testing::MemoryPageStore fresh(jet::Format::Jet4);
    jet::BTree(fresh, 1, 2).build(sorted);
  });
  const double buildMap = bestSeconds(rounds, [&] { Map built(map.begin(), map.end()); });
  report("bulk build (sorted input)", buildTree, buildMap);
  std::printf("(%zu entries, %zu look-ups found)\n", count, found);
  return found == 0 ? 1 : 0;
}
