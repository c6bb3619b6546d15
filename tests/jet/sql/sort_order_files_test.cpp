// New files whose indexed text holds every character of the sort order: all
// of code page 1252 in Jet3, a spread of the Basic Multilingual Plane in
// Jet4 (Latin Extended, Greek, Cyrillic, Hebrew, Arabic, kana, CJK, Hangul,
// symbols, combining marks), in an ascending and a descending text index.
// Each file passes our check, both independent readers read every value, and
// the index order, ORDER BY and the General order agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "jet/check.h"
#include "jet/core/column_def.h"
#include "jet/core/readback.h"
#include "jet/dao.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/index/collation.h"
#include "jet/text_codec.h"
#include "test_support.h"

namespace {

using jet::Format;
using jet::Value;

std::string utf8(char32_t c) {
  return jet::decodeUcs2(std::vector<uint8_t>{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
}

// Names a distributor meets, in the order Access gives them; Jet3 cannot
// hold the "ř" of the Czech ones.
std::vector<std::string> orderedNames(Format format) {
  std::vector<std::string> names = {"\xC2\xBD price", "Caf\xC3\xA9 Noir", "D\xC3\xA9j\xC3\xA0 vu"};  // ½
  if (format == Format::Jet4)
    names.insert(names.end(), {"Dvo\xC5\x99\xC3\xA1k & Sons Bistro", "dvo\xC5\x99\xC3\xA1k & sons butcher shop",
                               "DVO\xC5\x98\xC3\x81K & SONS GENERAL STORE"});
  names.insert(names.end(), {"Na\xC3\xAFve", "\xC3\x91" "and\xC3\xBA", "\xC5\x92uvre", "Zo\xC3\xAB's Caf\xC3\xA9"});
  return names;
}

// Every character `format` can hold in the ranges the test spreads over,
// alone and between two letters (where accents, case and the characters
// that only break ties weigh).
std::vector<std::string> characterTexts(Format format) {
  std::vector<std::string> chars;
  if (format == Format::Jet3) {
    // The five bytes without a character are left to the codec's tests:
    // the independent readers do not read them alike.
    const std::vector<int> unassigned = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (int b = 0x01; b <= 0xFF; ++b)
      if (std::find(unassigned.begin(), unassigned.end(), b) == unassigned.end())
        chars.push_back(jet::decodeCp1252(std::vector<uint8_t>{static_cast<uint8_t>(b)}));
  } else {
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x01, 0x24F},    {0x300, 0x36F},   {0x370, 0x3FF},   {0x400, 0x4FF},   {0x590, 0x5FF},
        {0x600, 0x6FF},   {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x21FF}, {0x2200, 0x22FF},
        {0x3040, 0x30FF}, {0x4E00, 0x4EFF}, {0x9F00, 0x9FA5}, {0xAC00, 0xAC7F}, {0xFF01, 0xFF9F}};
    for (const auto& [first, last] : ranges)
      for (char32_t c = first; c <= last; ++c) chars.push_back(utf8(c));
  }
  std::vector<std::string> texts;
  for (const std::string& c : chars) {
    texts.push_back(c);
    texts.push_back("a" + c + "b");
  }
  const std::vector<std::string> names = orderedNames(format);
  texts.insert(texts.end(), names.begin(), names.end());
  return texts;
}

std::vector<std::string> namesOf(jet::Cursor& cursor) {
  std::vector<std::string> out;
  while (cursor.next()) out.push_back(cursor.row()[1].asText());
  return out;
}

class SortOrderFiles : public ::testing::TestWithParam<Format> {};

TEST_P(SortOrderFiles, EveryCharacterIsKeyedReadBackAndOrderedAlike) {
  const Format format = GetParam();
  sqltest::TempFolder folder;
  const std::string path = folder.file("chars.mdb");
  std::vector<std::string> texts = characterTexts(format);
  std::shuffle(texts.begin(), texts.end(), std::mt19937(7));
  {
    auto db = jet::Database::create(path, format);
    jet::Table& table = db->createTable("Chars", {testing_support::columnDef("ID", jet::ColumnType::Long),
                                                  testing_support::columnDef("Name", jet::ColumnType::Text, 40)});
    db->createIndex("Chars", {"ByName", {{"Name", false}}});
    db->createIndex("Chars", {"ByNameDown", {{"Name", true}}});
    for (size_t i = 0; i < texts.size(); ++i)
      table.insert({Value::longInt(static_cast<int32_t>(i)), Value::text(texts[i])});
    db->flush(jet::Durability::Synced);
  }
  EXPECT_EQ(jet::checkDatabase(path), std::vector<std::string>{});
  readback::expectReadersAgree(path, "Chars");

  auto db = jet::Database::open(path, true);
  const jet::Table& table = db->table("Chars");
  const std::vector<std::string> up = namesOf(*table.indexRange(0, std::nullopt, std::nullopt));
  const std::vector<std::string> down = namesOf(*table.indexRange(1, std::nullopt, std::nullopt));
  ASSERT_EQ(up.size(), texts.size());
  ASSERT_EQ(down.size(), texts.size());

  auto dao = jet::dao::DBEngine::OpenDatabase(path, true);
  auto ordered = [&](const std::string& sql) {
    std::vector<std::string> out;
    for (auto rs = dao->OpenRecordset(sql); !rs->Eof(); rs->MoveNext()) out.push_back(rs->Fields(0).asText());
    return out;
  };
  // Texts equal in the order (case, ignored characters) may come in any
  // order among themselves, so the sequences are compared by their keys.
  auto keys = [&](const std::vector<std::string>& names) {
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& n : names) out.push_back(jet::textIndexKey(format, n));
    return out;
  };
  EXPECT_EQ(keys(ordered("SELECT Name FROM Chars ORDER BY Name")), keys(up));
  EXPECT_EQ(keys(ordered("SELECT Name FROM Chars ORDER BY Name DESC")), keys(down));
  for (size_t i = 1; i < up.size(); ++i)
    ASSERT_LE(db->compareText(up[i - 1], up[i]), 0) << up[i - 1] << " / " << up[i];

  std::vector<size_t> positions;
  for (const std::string& name : orderedNames(format))
    positions.push_back(static_cast<size_t>(std::find(up.begin(), up.end(), name) - up.begin()));
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SortOrderFiles, ::testing::Values(Format::Jet3, Format::Jet4),
                         [](const auto& info) { return info.param == Format::Jet3 ? "Jet3" : "Jet4"; });

TEST(SortOrderFiles, Jet3RefusesOnlyWhatItCannotHoldNamingCharacterAndColumn) {
  sqltest::TempFolder folder;
  auto db = jet::Database::create(folder.file("jet3.mdb"), Format::Jet3);
  jet::Table& table = db->createTable("Customer", {testing_support::columnDef("Name", jet::ColumnType::Text, 40)});
  db->createIndex("Customer", {"ByName", {{"Name", false}}});
  table.insert({Value::text("Zo\xC3\xAB's Caf\xC3\xA9 \xE2\x82\xAC \xC5\x92 \xE2\x84\xA2")});  // Zoë's Café € Œ ™
  try {
    table.insert({Value::text("Dvo\xC5\x99\xC3\xA1k")});  // ř is not in code page 1252
    FAIL() << "no error";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kCannotEncode);
    EXPECT_NE(e.description().find("U+0159"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("'Name'"), std::string::npos) << e.description();
  }
  EXPECT_EQ(table.rowCount(), 1u);
}

}  // namespace
