// Index pages changed where they lie (IndexPageView's in-place changes)
// against the encoder: whenever a change is made in place, the page must be
// byte for byte what FlatIndexPage::encode writes for the changed entries;
// when it is refused, the page must be untouched.
#include "jet/index/flat_index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "jet/format.h"

namespace jet {
namespace {

struct Entry {
  std::vector<uint8_t> key;
  RowId row;
  uint32_t child = 0;
};

bool entryBefore(const Entry& a, const Entry& b) { return compareIndexEntries(a.key, a.row, b.key, b.row) < 0; }

size_t encodedSize(const std::vector<Entry>& entries) {
  FlatIndexPage page;
  for (const Entry& e : entries) page.insert(page.size(), e.key, e.row);
  return page.encodedSize();
}

std::vector<uint8_t> textKey(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> encodePage(Format format, bool leaf, const std::vector<Entry>& entries,
                                std::optional<uint16_t> prefix = std::nullopt) {
  FlatIndexPage page;
  page.leaf = leaf;
  page.level = leaf ? 0 : 1;
  page.tdefPage = 9;
  page.prevPage = 3;
  page.nextPage = 5;
  page.tailPage = leaf ? 0 : 77;
  page.prefixLength = prefix;
  for (const Entry& e : entries) page.insert(page.size(), e.key, e.row, e.child);
  std::vector<uint8_t> out;
  EXPECT_TRUE(page.encode(format, out));
  return out;
}

// Families of sorted leaf entries that exercise the shared prefix: keys
// alike in their first bytes, text keys that cross a digit boundary, equal
// keys whose prefix runs into the row pointers, and keys that are proper
// prefixes of others.
std::vector<Entry> family(const std::string& name) {
  std::vector<Entry> out;
  auto add = [&](std::vector<uint8_t> key, uint32_t page, uint8_t row) { out.push_back({std::move(key), {page, row}}); };
  for (uint32_t i = 0; i < 240; ++i) {
    if (name == "long") add({0x7F, 0x80, 0x00, static_cast<uint8_t>(i >> 4), static_cast<uint8_t>(i * 16)}, 40 + i / 30, static_cast<uint8_t>(i % 30));
    if (name == "text") add(textKey("CODE" + std::to_string(980 + i)), 100, static_cast<uint8_t>(i));
    if (name == "equal") add({0x7F, 0x41, 0x42, 0x00}, 0x10203, static_cast<uint8_t>(i));
    if (name == "prefixes") {
      std::vector<uint8_t> key{0x55, 0x66};
      key.insert(key.end(), i % 7, static_cast<uint8_t>(0x10 + i % 3));
      add(std::move(key), 200 + i, 0);
    }
  }
  std::sort(out.begin(), out.end(), entryBefore);
  return out;
}

class InPlaceTest : public ::testing::TestWithParam<std::tuple<Format, std::string>> {};

// Inserts the family's entries into a page in a scrambled order, each time
// in place when the view takes it and through the encoder otherwise; after
// every step the page must equal the encoder's page for the entries so far.
TEST_P(InPlaceTest, InsertsAndRemovalsGiveTheEncodersBytes) {
  const auto& [format, name] = GetParam();
  const std::vector<Entry> all = family(name);
  std::vector<Entry> held{all[0], all[1]};  // the first entry stays first
  std::vector<uint8_t> image = encodePage(format, true, held);
  IndexPageView view;
  size_t inPlace = 0;
  auto step = [&](const std::function<bool()>& change, const std::vector<uint8_t>& before) {
    view.read(format, image);
    if (change()) {
      ++inPlace;
      ASSERT_EQ(image, encodePage(format, true, held));
      // The changed view reads the page as a fresh one does.
      IndexPageView fresh;
      fresh.read(format, image);
      ASSERT_EQ(view.size(), fresh.size());
      for (size_t i = 0; i < fresh.size(); ++i) {
        std::vector<uint8_t> a, b;
        view.key(i).copyTo(a);
        fresh.key(i).copyTo(b);
        ASSERT_EQ(a, b);
        ASSERT_EQ(view.row(i), fresh.row(i));
      }
    } else {
      ASSERT_EQ(image, before);
      image = encodePage(format, true, held);
    }
  };

  // Appends in key order, then the rest in between.
  std::vector<size_t> order;
  for (size_t i = 2; i < all.size(); i += 2) order.push_back(i);
  for (size_t i = 3; i < all.size(); i += 2) order.push_back(i);
  for (size_t i : order) {
    const std::vector<uint8_t> before = image;
    auto at = std::lower_bound(held.begin(), held.end(), all[i], entryBefore);
    const size_t position = static_cast<size_t>(at - held.begin());
    at = held.insert(at, all[i]);
    if (encodedSize(held) > FlatIndexPage::capacity(format)) {
      held.erase(at);
      break;
    }
    SCOPED_TRACE("insert " + std::to_string(i));
    step([&] { return view.insertInPlace(image, position, all[i].key, all[i].row); }, before);
    if (::testing::Test::HasFatalFailure()) return;
  }
  const size_t insertedInPlace = inPlace;
  EXPECT_GT(insertedInPlace, 0u);

  // Removals from the end, the middle and the second place.
  for (size_t k = 0; held.size() > 2; ++k) {
    const size_t position = k % 3 == 0 ? held.size() - 1 : k % 3 == 1 ? held.size() / 2 : 1;
    const std::vector<uint8_t> before = image;
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(position));
    SCOPED_TRACE("remove at " + std::to_string(position));
    step([&] { return view.eraseInPlace(image, position); }, before);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(inPlace, insertedInPlace);
}

INSTANTIATE_TEST_SUITE_P(Families, InPlaceTest,
                         ::testing::Combine(::testing::Values(Format::Jet3, Format::Jet4),
                                            ::testing::Values("long", "text", "equal", "prefixes")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Format::Jet3 ? "Jet3" : "Jet4") + "_" +
                                  std::get<1>(info.param);
                         });

class InPlaceFormatTest : public ::testing::TestWithParam<Format> {};

TEST_P(InPlaceFormatTest, RefusesChangesTheEncoderWouldWriteDifferently) {
  const Format format = GetParam();
  std::vector<Entry> entries = family("long");
  entries.resize(20);
  const std::vector<uint8_t> encoded = encodePage(format, true, entries);
  const Entry fresh = family("long")[20];
  IndexPageView view;
  auto refuses = [&](std::vector<uint8_t> image, size_t at, const Entry& e) {
    const std::vector<uint8_t> before = image;
    view.read(format, image);
    const bool changed = view.insertInPlace(image, at, e.key, e.row);
    EXPECT_EQ(image, before);
    return !changed;
  };
  // A new first entry; a key that shortens the shared prefix.
  EXPECT_TRUE(refuses(encoded, 0, fresh));
  EXPECT_TRUE(refuses(encoded, entries.size(), Entry{{0x7F, 0x81}, {1, 1}}));
  // Pages as Access writes them: a shorter prefix than the encoder's, a
  // Jet4 write stamp.
  EXPECT_TRUE(refuses(encodePage(format, true, entries, 1), entries.size(), fresh));
  if (format == Format::Jet4) {
    std::vector<uint8_t> stamped = encoded;
    stamped[9] = 1;
    EXPECT_TRUE(refuses(stamped, entries.size(), fresh));
  }
  // A page with too little room left for an entry that keeps its prefix
  // ("CODE100"): refused when full, taken with two entries (of 7 bytes on
  // the page) less.
  std::vector<Entry> full;
  for (uint32_t i = 0; encodedSize(full) + 10 <= FlatIndexPage::capacity(format); ++i)
    full.push_back({textKey("CODE" + std::to_string(100000 + i)), {500, static_cast<uint8_t>(i)}});
  const Entry last{textKey("CODE10099999999"), {900, 1}};
  EXPECT_TRUE(refuses(encodePage(format, true, full), full.size(), last));
  full.resize(full.size() - 2);
  std::vector<uint8_t> image = encodePage(format, true, full);
  view.read(format, image);
  EXPECT_TRUE(view.insertInPlace(image, full.size(), last.key, last.row));
  full.push_back(last);
  EXPECT_EQ(image, encodePage(format, true, full));
}

TEST_P(InPlaceFormatTest, NodeEntriesAreReplacedAsTheEncoderWritesThem) {
  const Format format = GetParam();
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < 30; ++i) {
    entries.push_back({textKey(std::string("K").append(std::string(i % 5 + 1, 'a')).append(std::to_string(i + 10))), {300 + i, 2}, 1000 + i});
  }
  std::sort(entries.begin(), entries.end(), entryBefore);
  std::vector<uint8_t> image = encodePage(format, false, entries);
  IndexPageView view;
  // Longer, shorter and equally long keys, at the ends and in between.
  const std::vector<std::pair<size_t, std::string>> cases = {
      {29, "Zzzzzzzzzzzz99"}, {29, "Zz"}, {0, "A0"}, {15, "Kaaaa25x"}, {7, "K"}};
  for (const auto& [at, text] : cases) {
    SCOPED_TRACE(text);
    Entry replacement{textKey(text), {7, 7}, 4242};
    entries[at] = replacement;
    view.read(format, image);
    ASSERT_TRUE(view.replaceInPlace(image, at, replacement.key, replacement.row, replacement.child));
    EXPECT_EQ(image, encodePage(format, false, entries));
    EXPECT_EQ(view.child(at), 4242u);
  }
  // No room for a key that outgrows the page.
  std::vector<uint8_t> before = image;
  view.read(format, image);
  const std::vector<uint8_t> huge(FlatIndexPage::capacity(format), 0x41);
  EXPECT_FALSE(view.replaceInPlace(image, 3, huge, {1, 1}, 1));
  EXPECT_EQ(image, before);
}

INSTANTIATE_TEST_SUITE_P(Formats, InPlaceFormatTest, ::testing::Values(Format::Jet3, Format::Jet4),
                         [](const auto& info) { return info.param == Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
}  // namespace jet
