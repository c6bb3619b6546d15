// The index page codec against every index page of the Access-written
// fixtures: decoding and encoding again gives Access's bytes back.
#include "jet/index/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture_files.h"
#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index/flat_index_page.h"

namespace jet {
namespace {

TEST(IndexPage, ReencodesEveryFixtureIndexPageExactly) {
  size_t pages = 0, entries = 0, compressed = 0;
  for (const auto& path : testing::fixtureFiles()) {
    const testing::RawFile file = testing::readRawFile(path);
    const Layout& layout = layoutFor(file.format);
    for (uint32_t n = 1; n < file.pageCount(); ++n) {
      std::span<const uint8_t> original = file.page(n);
      if ((original[0] != page_type::kIndexLeaf && original[0] != page_type::kIndexNode) || original[1] != 1)
        continue;
      SCOPED_TRACE(path.filename().string() + " page " + std::to_string(n));
      const IndexPage page = decodeIndexPage(file.format, original);
      const auto encoded = encodeIndexPage(file.format, page);
      ASSERT_TRUE(encoded.has_value());
      // Access leaves old bytes behind the last entry and a write stamp in
      // Jet4 headers; everything else must be identical.
      std::vector<uint8_t> expected(original.begin(), original.end());
      const size_t end = layout.pageSize - readU16(original, 2);
      std::fill(expected.begin() + static_cast<std::ptrdiff_t>(end), expected.end(), 0);
      if (file.format == Format::Jet4) std::fill(expected.begin() + 8, expected.begin() + 12, 0);
      ASSERT_EQ(*encoded, expected);
      ++pages;
      entries += page.entries.size();
      if (page.prefixLength.value_or(0) > 0) ++compressed;
    }
  }
  // The fixtures hold leaves and nodes, with and without shared prefixes.
  EXPECT_GT(pages, 400u);
  EXPECT_GT(entries, 5000u);
  EXPECT_GT(compressed, 50u);
}

// A search finds each entry's end from bit counts when the entry is read:
// entries read in turn (each end from the one before) and backwards (each
// from the counts) must be the decoder's, on every page Access wrote.
TEST(IndexPage, SearchReadsEveryFixturePageAsDecodingDoes) {
  size_t pages = 0;
  for (const auto& path : testing::fixtureFiles()) {
    const testing::RawFile file = testing::readRawFile(path);
    for (uint32_t n = 1; n < file.pageCount(); ++n) {
      std::span<const uint8_t> bytes = file.page(n);
      if ((bytes[0] != page_type::kIndexLeaf && bytes[0] != page_type::kIndexNode) || bytes[1] != 1) continue;
      SCOPED_TRACE(path.filename().string() + " page " + std::to_string(n));
      const IndexPage page = decodeIndexPage(file.format, bytes);
      IndexPageSearch search;
      search.read(file.format, bytes);
      ASSERT_EQ(search.size(), page.entries.size());
      EXPECT_EQ(search.leaf(), page.leaf);
      EXPECT_EQ(search.nextPage(), page.nextPage);
      auto expectEntry = [&](size_t i) {
        const IndexEntry& e = page.entries[i];
        std::vector<uint8_t> key;
        search.key(i).copyTo(key);
        EXPECT_EQ(key, e.key) << i;
        EXPECT_EQ(search.row(i), e.row) << i;
        if (!page.leaf) {
          EXPECT_EQ(search.child(i), e.child) << i;
        }
      };
      for (size_t i = 0; i < page.entries.size(); ++i) expectEntry(i);
      for (size_t i = page.entries.size(); i-- > 0;) expectEntry(i);
      // Every entry's key, and one past the last, as the low end of a range.
      for (size_t i = 0; i <= page.entries.size(); ++i) {
        std::vector<uint8_t> probe = i < page.entries.size() ? page.entries[i].key : std::vector<uint8_t>(300, 0xFF);
        const auto expected = std::lower_bound(page.entries.begin(), page.entries.end(), probe,
                                               [](const IndexEntry& e, const std::vector<uint8_t>& k) { return e.key < k; });
        EXPECT_EQ(search.firstKeyNot([&](const IndexKeyParts& key) { return key.compare(probe) < 0; }),
                  static_cast<size_t>(expected - page.entries.begin()))
            << i;
      }
      ++pages;
    }
  }
  EXPECT_GT(pages, 400u);
}

TEST(IndexPage, CompressesLeavesByTheirSharedPrefixAndRespectsCapacity) {
  IndexPage page;
  page.tdefPage = 7;
  for (uint16_t i = 0; i < 3; ++i)
    page.entries.push_back({{0x7F, 0x80, 0x00, 0x00, static_cast<uint8_t>(i)}, {0x123, static_cast<uint16_t>(i)}, 0});
  // Keys share 4 bytes; the row pointers share their page bytes too.
  EXPECT_EQ(encodedEntriesSize(page), 9u + 2 * (9u - 4u));
  const IndexPage back = decodeIndexPage(Format::Jet3, *encodeIndexPage(Format::Jet3, page));
  EXPECT_EQ(back.entries, page.entries);
  EXPECT_EQ(back.prefixLength, 4u);

  IndexPage full;
  full.leaf = false;
  const size_t entrySize = 100 + 8;
  for (size_t i = 0; i * entrySize <= entryCapacity(Format::Jet4); ++i) {
    std::vector<uint8_t> nodeKey(100, static_cast<uint8_t>(i));
    nodeKey[0] = 0x7F;
    full.entries.push_back({nodeKey, {1, 0}, 9});
  }
  EXPECT_FALSE(encodeIndexPage(Format::Jet4, full).has_value());
  full.entries.pop_back();
  const IndexPage node = decodeIndexPage(Format::Jet4, *encodeIndexPage(Format::Jet4, full));
  EXPECT_EQ(node.entries, full.entries);
  EXPECT_FALSE(node.leaf);
  EXPECT_EQ(node.prefixLength, 0u);  // nodes are written uncompressed, as Access does
}

TEST(IndexPage, DamagedPagesRaise3049) {
  const testing::RawFile file = testing::readRawFile(testing::fixtureFiles().front());
  std::vector<uint8_t> page(file.pageSize, 0);
  page[0] = page_type::kData;
  // A search reports the damage no later than when it reads the entry.
  auto expect3049 = [&](const std::vector<uint8_t>& bytes) {
    try {
      decodeIndexPage(file.format, bytes);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kDatabaseCorrupt);
    }
    try {
      IndexPageSearch search;
      search.read(file.format, bytes);
      search.key(0);
      ADD_FAILURE() << "no error from the search";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kDatabaseCorrupt);
    }
  };
  expect3049(page);  // not an index page
  page[0] = page_type::kIndexLeaf;
  page[1] = 1;
  const Layout& layout = layoutFor(file.format);
  page[layout.indexEntryMask] = 0x02;  // a 2-byte entry: shorter than its row pointer
  expect3049(page);
  page[layout.indexEntryMask] = 0x00;
  page[layout.indexEntryMask + 1] = 0x01;  // a 9-byte entry sharing a 200-byte prefix
  page[0x14] = 200;
  expect3049(page);
  page[0x14] = 0;
  page[layout.indexEntryMask + 1] = 0x00;
  page[layout.indexFirstEntry - 1] = 0x80;  // an entry that ends past the page
  expect3049(page);
}

}  // namespace
}  // namespace jet
