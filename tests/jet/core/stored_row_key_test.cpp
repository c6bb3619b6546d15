// Keys made from stored row bytes (StoredRowKeyMaker, after a RowReader
// decode that validates the columns it does not decode) against keys of the
// fully decoded rows (IndexKeyMaker): byte for byte the same, with the same
// results and failures, for every column type a table keys, Nulls, negative
// numbers and descending columns, in Jet3 and Jet4 files; and rows whose
// bytes are damaged fail the validating decode exactly as the full decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "jet/check.h"
#include "jet/compact_rows.h"
#include "jet/database_impl.h"
#include "jet/error.h"
#include "jet/index_maintenance.h"
#include "jet/row_reader.h"
#include "jet/stored_row_key.h"
#include "jet/table_impl.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace {

using jet::ColumnType;
using jet::Value;

jet::ColumnDef column(const char* name, ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

constexpr int kRows = 300;

// Row i: each column but the Yes/No one Null now and then, numbers of both
// signs, text with and without characters outside ASCII, binary values of
// one to eight bytes, memos short and spanning long-value pages.
jet::Row rowOf(int i) {
  const auto nullOr = [&](int col, Value v) { return (i + col) % 7 == 0 ? Value::null() : v; };
  std::string text = "name " + std::to_string(i % 50);
  if (i % 4 == 1) text += " caf\xc3\xa9";
  jet::Bytes binary;
  for (int b = 0; b <= i % 8; ++b) binary.push_back(static_cast<uint8_t>(i * 31 + b));
  return {nullOr(0, Value::byte(static_cast<uint8_t>(i * 11))),
          nullOr(1, Value::integer(static_cast<int16_t>((i * 347) % 65536 - 32768))),
          nullOr(2, Value::longInt(static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u))),
          nullOr(3, Value::currency({(static_cast<int64_t>(i) * 7919 - 1000000) * 100})),
          nullOr(4, Value::single(static_cast<float>(i - 150) * 0.37f)),
          nullOr(5, Value::dbl((i - 150) * 1e10 / 7)),
          nullOr(6, Value::dateTime({-700 + i * 13.25})),
          Value::boolean(i % 3 == 0),
          nullOr(8, Value::text(text)),
          nullOr(9, Value::binary(binary)),
          nullOr(10, Value::text(std::string(i % 25 == 0 ? 9000 : 30, static_cast<char>('a' + i % 26))))};
}

// The key, result and Null flag a maker gives for a row, or its failure.
struct Keyed {
  bool entry = false;
  bool anyNull = false;
  std::vector<uint8_t> key;
  std::optional<int> error;
  std::string description;

  template <class Build>
  static Keyed of(Build&& build) {
    Keyed k;
    try {
      k.entry = build(k.key, &k.anyNull);
    } catch (const jet::Error& e) {
      k.error = e.number();
      k.description = e.description();
      k.key.clear();
    }
    return k;
  }
  friend bool operator==(const Keyed&, const Keyed&) = default;
};

// How a decode of a row ended: nullopt when it succeeded.
template <class Decode>
std::optional<std::pair<int, std::string>> failureOf(Decode&& decode) {
  try {
    decode();
  } catch (const jet::Error& e) {
    return std::pair{e.number(), e.description()};
  }
  return std::nullopt;
}

class StoredRowKey : public ::testing::TestWithParam<jet::Format> {
 protected:
  void SetUp() override {
    auto db = jet::Database::create(file_, GetParam());
    jet::Table& t = db->createTable(
        "Kinds", {column("B", ColumnType::Byte), column("I", ColumnType::Integer), column("L", ColumnType::Long),
                  column("C", ColumnType::Currency), column("S", ColumnType::Single), column("D", ColumnType::Double),
                  column("T", ColumnType::DateTime), column("Y", ColumnType::Boolean),
                  column("X", ColumnType::Text, 30), column("N", ColumnType::Binary, 8),
                  column("M", ColumnType::Memo)});
    for (int i = 0; i < kRows; ++i) t.insert(rowOf(i));
    int n = 0;
    const auto index = [&](std::vector<jet::IndexColumn> columns, bool ignoreNulls = false) {
      jet::IndexDef def{"K" + std::to_string(n++), std::move(columns)};
      def.ignoreNulls = ignoreNulls;
      db->createIndex("Kinds", def);
    };
    for (const char* name : {"B", "I", "L", "C", "S", "D", "T", "Y", "X", "N"}) {
      index({{name, false}});
      index({{name, true}});
    }
    index({{"L", false}, {"T", true}});
    index({{"I", true}, {"X", false}, {"Y", true}});
    index({{"S", false}, {"D", true}, {"C", false}, {"B", true}});
    index({{"N", true}, {"L", false}});
    index({{"I", false}, {"L", false}}, true);
    index({{"X", true}}, true);
    db->flush();
  }

  testsupport::TempFolder temp_;
  std::string file_ = temp_.file("kinds.mdb");
};

TEST_P(StoredRowKey, KeysMatchThoseOfTheDecodedRows) {
  // The keys the writer stored agree with the rows as check makes them.
  EXPECT_EQ(jet::checkDatabase(file_), std::vector<std::string>{});
  // Both independent readers see the rows written, but for the dates,
  // which reach back before 1899: mdb-export prints those as "1900-01-00",
  // and mdb-reader counts their time of day backwards from midnight, where
  // a stored date counts it forward from the day's start. mdb-export also
  // ends binary values at their first zero byte.
  const auto without = [](std::vector<readback::CsvRow> rows, std::vector<std::string> names) {
    for (const std::string& name : names) {
      const auto at = std::find(rows.front().begin(), rows.front().end(), name) - rows.front().begin();
      for (readback::CsvRow& row : rows) row.erase(row.begin() + at);
    }
    std::sort(rows.begin() + 1, rows.end());
    return rows;
  };
  const auto ours = readback::engineExport(file_, "Kinds");
  for (const bool mdbTools : {false, true}) {
    const std::vector<std::string> left = mdbTools ? std::vector<std::string>{"T", "N"} : std::vector<std::string>{"T"};
    const auto want = without(ours, left);
    const auto theirs =
        without(mdbTools ? readback::mdbExport(file_, "Kinds") : readback::mdbReaderExport(file_, "Kinds"), left);
    ASSERT_EQ(theirs.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      ASSERT_EQ(theirs[r].size(), want[r].size());
      for (size_t c = 0; c < want[r].size(); ++c)
        EXPECT_TRUE(readback::sameCell(want[r][c], theirs[r][c]))
            << (mdbTools ? "mdb-export" : "mdb-reader") << " row " << r << " column " << c << ": expected '"
            << want[r][c] << "', got '" << theirs[r][c] << "'";
    }
  }

  jet::DatabaseImpl db(jet::PageFile::open(file_, true));
  const auto& table = static_cast<jet::TableImpl&>(db.table("Kinds"));
  const jet::TableDefinition& def = table.definition();
  ASSERT_GE(def.realIndexes.size(), 20u);
  const jet::RowReader full(db.file(), def);
  const jet::RowReader partial(db.file(), def);
  for (const jet::RealIndexInfo& index : def.realIndexes) {
    const jet::IndexKeyMaker byValue(def, index);
    const jet::StoredRowKeyMaker byBytes(def, index);
    std::unique_ptr<bool[]> wanted = std::make_unique<bool[]>(def.columns.size());
    jet::StoredRowKeyMaker::valueColumns(def, index, {wanted.get(), def.columns.size()});
    int rows = 0, nulls = 0;
    jet::forEachStoredRow(db.file(), def, [&](jet::RowId id, std::span<const uint8_t> bytes) {
      jet::Row decoded;
      full.decode(bytes, decoded);
      jet::Row values(def.columns.size());
      partial.decode(bytes, values, {wanted.get(), def.columns.size()}, jet::RowReader::Others::Validate);
      // Only the columns the key reads as values were decoded.
      for (size_t c = 0; c < def.columns.size(); ++c) {
        if (wanted[c]) {
          EXPECT_EQ(values[c], decoded[c]) << "column " << c;
          EXPECT_TRUE(def.columns[c].def.type == ColumnType::Text || def.columns[c].def.type == ColumnType::Binary)
              << "column " << c;
        } else {
          EXPECT_TRUE(values[c].isNull()) << "column " << c;
        }
      }
      const Keyed expected = Keyed::of([&](std::vector<uint8_t>& key, bool* anyNull) {
        return byValue.build(GetParam(), decoded, key, anyNull);
      });
      const Keyed made = Keyed::of([&](std::vector<uint8_t>& key, bool* anyNull) {
        return byBytes.build(GetParam(), bytes, partial.places(), values, key, anyNull);
      });
      EXPECT_EQ(made, expected) << "row " << id.page << ":" << id.row;
      EXPECT_FALSE(expected.error) << expected.description;
      ++rows;
      if (expected.anyNull) ++nulls;
    });
    EXPECT_EQ(rows, kRows);
    // Keys with a Null in every index but those of the Yes/No column alone.
    const bool yesNoAlone =
        index.columns.size() == 1 && std::any_of(def.columns.begin(), def.columns.end(), [&](const auto& c) {
          return c.number == index.columns[0].columnNumber && c.def.type == ColumnType::Boolean;
        });
    if (!yesNoAlone) {
      EXPECT_GT(nulls, 0);
    }
  }
}

// Every byte of every row changed in turn (and a few at once): the
// validating decode fails exactly when, and as, the full decode does, and
// the keys of the rows that still decode agree.
TEST_P(StoredRowKey, DamagedRowsFailAlike) {
  jet::DatabaseImpl db(jet::PageFile::open(file_, true));
  const auto& table = static_cast<jet::TableImpl&>(db.table("Kinds"));
  const jet::TableDefinition& def = table.definition();
  const jet::RowReader full(db.file(), def);
  const jet::RowReader partial(db.file(), def);
  const size_t columns = def.columns.size();
  std::unique_ptr<bool[]> wanted = std::make_unique<bool[]>(columns);
  std::vector<jet::StoredRowKeyMaker> byBytes;
  std::vector<jet::IndexKeyMaker> byValue;
  for (const jet::RealIndexInfo& index : def.realIndexes) {
    jet::StoredRowKeyMaker::valueColumns(def, index, {wanted.get(), columns});
    byBytes.emplace_back(def, index);
    byValue.emplace_back(def, index);
  }
  int failed = 0, tried = 0;
  uint32_t state = 2463534242u;
  const auto compare = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    ++tried;
    jet::Row decoded;
    const auto fullFailure = failureOf([&] { full.decode(bytes, decoded); });
    jet::Row values(columns);
    const auto partialFailure =
        failureOf([&] { partial.decode(bytes, values, {wanted.get(), columns}, jet::RowReader::Others::Validate); });
    ASSERT_EQ(partialFailure, fullFailure) << what;
    if (fullFailure) {
      ++failed;
      return;
    }
    for (size_t i = 0; i < byBytes.size(); ++i) {
      const Keyed expected = Keyed::of([&](std::vector<uint8_t>& key, bool* anyNull) {
        return byValue[i].build(GetParam(), decoded, key, anyNull);
      });
      const Keyed made = Keyed::of([&](std::vector<uint8_t>& key, bool* anyNull) {
        return byBytes[i].build(GetParam(), bytes, partial.places(), values, key, anyNull);
      });
      ASSERT_EQ(made, expected) << what << ", index " << i;
    }
  };
  int row = 0;
  jet::forEachStoredRow(db.file(), def, [&](jet::RowId, std::span<const uint8_t> stored) {
    // Every byte of a few rows (one with a memo on long-value pages), a
    // sample of the bytes of the others.
    const bool everyByte = row % 25 == 0 || row % 61 == 3;
    ++row;
    for (size_t at = 0; at < stored.size(); ++at) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      if (!everyByte && state % 8 != 0) continue;
      std::vector<uint8_t> bytes(stored.begin(), stored.end());
      bytes[at] ^= static_cast<uint8_t>(1u << (state >> 8) % 8);
      compare(bytes, "row " + std::to_string(row) + " bit flipped at " + std::to_string(at));
      bytes[at] = static_cast<uint8_t>(state >> 16);
      compare(bytes, "row " + std::to_string(row) + " byte set at " + std::to_string(at));
    }
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    for (int k = 0; k < 4; ++k) bytes[(state >> (k * 8)) % bytes.size()] ^= 0xFF;
    compare(bytes, "row " + std::to_string(row) + " several bytes changed");
    compare(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<long>(stored.size() / 2)),
            "row " + std::to_string(row) + " cut in half");
  });
  EXPECT_EQ(row, kRows);
  // The damage reached both kinds of outcome.
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, tried);
}

TEST_P(StoredRowKey, AnIndexNamingAMissingColumnIsRefusedAlike) {
  jet::DatabaseImpl db(jet::PageFile::open(file_, true));
  const auto& table = static_cast<jet::TableImpl&>(db.table("Kinds"));
  const jet::TableDefinition& def = table.definition();
  jet::RealIndexInfo index = def.realIndexes[0];
  index.columns.push_back({999, true});
  const auto byValue = failureOf([&] { jet::IndexKeyMaker(def, index); });
  const auto byBytes = failureOf([&] { jet::StoredRowKeyMaker(def, index); });
  ASSERT_TRUE(byValue);
  EXPECT_EQ(byBytes, byValue);
  // Marking the columns passes over it.
  std::unique_ptr<bool[]> wanted = std::make_unique<bool[]>(def.columns.size());
  jet::StoredRowKeyMaker::valueColumns(def, index, {wanted.get(), def.columns.size()});
}

INSTANTIATE_TEST_SUITE_P(Versions, StoredRowKey, ::testing::Values(jet::Format::Jet3, jet::Format::Jet4),
                         [](const auto& info) { return info.param == jet::Format::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
