// Index key bytes per column type. Expected bytes are keys Access wrote into
// the fixtures' index pages; the ordering tests check that byte order of the
// keys is value order for each type, both directions.
#include "jet/index/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "jet/error.h"
#include "jet/row_reader.h"

namespace jet {
namespace {

using testing::hex;

// Takes the specs and values by value so the tests can pass brace lists straight through to
// encodeIndexKey.
std::vector<uint8_t> key(Format format, std::vector<KeyColumnSpec> specs, std::vector<Value> values) {
  return encodeIndexKey(format, specs, values);
}

// Each expectation is a key Access wrote into a fixture, so any change to the encoding that breaks
// one of them also breaks agreement with files Access reads.
TEST(IndexKey, MatchesKeysAccessWrote) {
  using T = ColumnType;
  // MSysObjects (Name, Type, Version descending).
  EXPECT_EQ(key(Format::Jet3, {{T::Text, false}, {T::Long, false}, {T::Long, true}},
                {Value::text("MSysDb"), Value::longInt(2), Value::longInt(1)}),
            hex("7f 6f 76 7d 76 64 61 00 7f 80 00 00 02 80 7f ff ff fe"));
  // MSysACEs (ObjectId, Attribute, Order): Long, Byte, 4-byte binary.
  EXPECT_EQ(key(Format::Jet3, {{T::Long, false}, {T::Byte, false}, {T::Binary, false}},
                {Value::longInt(static_cast<int32_t>(0x80000008u)), Value::byte(5),
                 Value::binary({0, 0, 0, 2})}),
            hex("7f 00 00 00 08 7f 05 7f 00 00 00 02 00 00 00 00 04"));
  // A date (users.d_stamp_).
  EXPECT_EQ(key(Format::Jet4, {{T::DateTime, false}},
                {Value::dateTime({std::bit_cast<double>(uint64_t{0x40e39585457fcf74})})}),
            hex("7f c0 e3 95 85 45 7f cf 74"));
  // A descending Long (compIndexTest).
  EXPECT_EQ(key(Format::Jet4, {{T::Long, true}}, {Value::longInt(19)}), hex("80 7f ff ff ec"));
  // Nulls: the flag alone, first ascending and last descending.
  EXPECT_EQ(key(Format::Jet4, {{T::Text, false}, {T::Long, true}}, {Value::null(), Value::null()}),
            hex("00 ff"));
}

// Values of one type in ascending order.
struct OrderCase {
  // The column type every value in the case is keyed as, with a single-column spec.
  ColumnType type;
  // Must be strictly increasing in index order, because each adjacent pair is checked with a
  // strict less-than and equal keys would fail.
  std::vector<Value> ascending;
};

TEST(IndexKey, ByteOrderIsValueOrder) {
  using T = ColumnType;
  // Lets the Double case check that the infinities key at both ends, around the finite extremes.
  const double inf = std::numeric_limits<double>::infinity();
  // Boolean lists true before false and has no Null. In Text, "a" comes before "B", so text keys
  // must not follow raw character bytes. In Binary, {0} comes before {0,0}, which comes before
  // {1}, so a shorter value that is a prefix of a longer one sorts first.
  const std::vector<OrderCase> cases = {
      {T::Byte, {Value::null(), Value::byte(0), Value::byte(1), Value::byte(255)}},
      {T::Integer, {Value::null(), Value::integer(-32768), Value::integer(-1), Value::integer(0),
                    Value::integer(1), Value::integer(32767)}},
      {T::Long, {Value::null(), Value::longInt(INT32_MIN), Value::longInt(-256), Value::longInt(-1),
                 Value::longInt(0), Value::longInt(255), Value::longInt(INT32_MAX)}},
      {T::Currency, {Value::null(), Value::currency({-10000000}), Value::currency({-1}),
                     Value::currency({0}), Value::currency({1}), Value::currency({99999})}},
      {T::Single, {Value::null(), Value::single(-1e30f), Value::single(-2.5f), Value::single(-0.0001f),
                   Value::single(0.0f), Value::single(1e-30f), Value::single(3.25f)}},
      {T::Double, {Value::null(), Value::dbl(-inf), Value::dbl(-1e300), Value::dbl(-1.5),
                   Value::dbl(-1e-300), Value::dbl(0.0), Value::dbl(2e-300), Value::dbl(7.0),
                   Value::dbl(inf)}},
      {T::DateTime, {Value::null(), Value::dateTime({-700000.25}), Value::dateTime({-1.5}),
                     Value::dateTime({0}), Value::dateTime({45000.75})}},
      {T::Boolean, {Value::boolean(true), Value::boolean(false)}},
      {T::Text, {Value::null(), Value::text(""), Value::text("a"), Value::text("B"),
                 Value::text("b c"), Value::text("bc"), Value::text("\xc3\xa9t\xc3\xa9"),
                 Value::text("ete2")}},
      {T::Binary, {Value::null(), Value::binary({0}), Value::binary({0, 0}), Value::binary({1}),
                   Value::binary({0xFF, 0, 0, 0, 0, 0, 0, 0})}},
  };
  // For n values, each direction makes n-1 adjacent comparisons. Adjacent order is enough because
  // a strict order is transitive.
  for (const OrderCase& c : cases)
    for (bool descending : {false, true})
      for (size_t i = 0; i + 1 < c.ascending.size(); ++i) {
        // Both keys use Jet4 only; the fixture test covers Jet3 bytes.
        const auto a = key(Format::Jet4, {{c.type, descending}}, {c.ascending[i]});
        const auto b = key(Format::Jet4, {{c.type, descending}}, {c.ascending[i + 1]});
        // Vectors of bytes compare lexicographically. A descending spec must reverse the order, so
        // for values a < b the key of b must be the smaller one.
        EXPECT_EQ(descending ? b < a : a < b, true)
            << "type " << static_cast<int>(c.type) << (descending ? " desc" : " asc") << " at " << i;
      }
}

// The second column is descending. With the same text "a", the Long 5 must come before 1; "ab"
// then follows both whatever its Long is.
TEST(IndexKey, MultiColumnKeysOrderByFirstColumnFirst) {
  using T = ColumnType;
  const std::vector<KeyColumnSpec> specs = {{T::Text, false}, {T::Long, true}};
  const auto k1 = key(Format::Jet4, specs, {Value::text("a"), Value::longInt(5)});
  const auto k2 = key(Format::Jet4, specs, {Value::text("a"), Value::longInt(1)});
  const auto k3 = key(Format::Jet4, specs, {Value::text("ab"), Value::longInt(9)});
  EXPECT_LT(k1, k2);
  EXPECT_LT(k2, k3);
  // A prefix key (for range bounds) is the start of every full key under it.
  const auto prefix = key(Format::Jet4, specs, {Value::text("a")});
  // encodeIndexKey accepts fewer values than specs. The key of only the first column must be the
  // exact leading bytes of k1.
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), k1.begin()));
  // The key of "a" is not a leading part of the key of "ab", so a text column's bytes do not
  // simply run on into a longer value.
  EXPECT_FALSE(std::equal(prefix.begin(), prefix.end(), k3.begin()));
}

// Covers values of the wrong kind, values out of the column's range, and types that have no key
// form.
TEST(IndexKey, RefusesWhatCannotBeKeyed) {
  using T = ColumnType;
  // 40000 does not fit an Integer. Nine binary bytes are refused while eight are keyed in the
  // ordering test. Memo is absent here; OLE and Guid are refused outright.
  const std::vector<std::pair<KeyColumnSpec, Value>> refused = {
      {{T::Long, false}, Value::text("12")},
      {{T::Integer, false}, Value::longInt(40000)},
      {{T::Byte, false}, Value::dbl(1.5)},
      {{T::Text, false}, Value::longInt(1)},
      {{T::Binary, false}, Value::binary(Bytes(9, 1))},
      {{T::OLE, false}, Value::binary({1})},
      {{T::Guid, false}, Value::guid({})},
  };
  for (const auto& [spec, value] : refused) {
    std::vector<uint8_t> out;
    // appendKeyColumn is called directly so each refusal is checked for one column, not a whole
    // key.
    EXPECT_THROW(appendKeyColumn(Format::Jet4, spec, value, out), Error)
        << "type " << static_cast<int>(spec.type);
  }
  std::vector<uint8_t> out;
  // Jet3 text keys are refused for this character, while Jet4 text takes non-ASCII characters in
  // the ordering test.
  EXPECT_THROW(appendKeyColumn(Format::Jet3, {T::Text, false}, Value::text("\xd0\x9c"), out), Error);  // not in 1252
  // Keys too long for a node page to hold two: four long text columns.
  const std::vector<KeyColumnSpec> four(4, KeyColumnSpec{T::Text, false});
  std::string symbols;
  for (int i = 0; i < 255; ++i) symbols += "\xc2\xbc";  // ¼, two weight bytes each
  EXPECT_THROW(key(Format::Jet4, four, std::vector<Value>(4, Value::text(symbols))), Error);
  // Jet3 reaches the limit with plain ASCII text of the same length.
  EXPECT_THROW(key(Format::Jet3, four, std::vector<Value>(4, Value::text(std::string(255, 'a')))), Error);
  // 1 + 510 + 2 = 513 bytes: one leading byte, the 510 weight bytes and two more.
  EXPECT_EQ(key(Format::Jet4, {{T::Text, false}}, {Value::text(symbols)}).size(), 1u + 510 + 2);
}

// The key part made from a number's stored bytes is the one its decoded
// value keys as, for every fixed-size number type, both directions and both
// formats, over edge values (zero, signs, extremes, infinities, NaNs,
// negative zero, denormals) and pseudo-random bytes; appended after bytes
// the key already holds.
TEST(IndexKey, StoredBytesKeyAsTheirValues) {
  using T = ColumnType;
  // The only types with a fixed stored width, paired with that width in bytes.
  const std::vector<std::pair<T, size_t>> types = {{T::Byte, 1},     {T::Integer, 2},  {T::Long, 4},
                                                   {T::Single, 4},   {T::Currency, 8}, {T::Double, 8},
                                                   {T::DateTime, 8}};
  // storedKeyBytes returns 0 for types that cannot be keyed from stored bytes.
  for (T other : {T::Boolean, T::Text, T::Memo, T::Binary, T::OLE, T::Guid, T::Numeric})
    EXPECT_EQ(storedKeyBytes(other), 0u) << static_cast<int>(other);
  // Only the low `size` bytes of a pattern are used. A 32-bit float pattern therefore lands whole
  // in 4-byte types and as a small value in 8-byte ones, and 8-byte patterns are cut to their low
  // half for 4-byte types.
  std::vector<uint64_t> patterns = {0,
                                    1,
                                    ~uint64_t{0},
                                    0x80,
                                    0x8000,
                                    0x80000000,
                                    0x8000000000000000,
                                    0x7f,
                                    0x7fff,
                                    0x7fffffff,
                                    0x7fffffffffffffff,
                                    std::bit_cast<uint32_t>(-0.0f),
                                    std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()),
                                    std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity()),
                                    std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()),
                                    std::bit_cast<uint32_t>(std::numeric_limits<float>::denorm_min()),
                                    std::bit_cast<uint32_t>(-1.5f),
                                    std::bit_cast<uint64_t>(-0.0),
                                    std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity()),
                                    std::bit_cast<uint64_t>(-std::numeric_limits<double>::infinity()),
                                    std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()),
                                    std::bit_cast<uint64_t>(-std::numeric_limits<double>::quiet_NaN()),
                                    std::bit_cast<uint64_t>(std::numeric_limits<double>::denorm_min()),
                                    std::bit_cast<uint64_t>(-std::numeric_limits<double>::denorm_min()),
                                    std::bit_cast<uint64_t>(-44000.25),
                                    std::bit_cast<uint64_t>(44000.25),
                                    static_cast<uint64_t>(int64_t{-12345678}),
                                    static_cast<uint64_t>(int64_t{-1}) << 16};
  // A fixed seed makes every run test the same patterns, so a failure shown in hex can be
  // repeated.
  uint64_t state = 88172645463325252u;
  // An xorshift step, giving 2000 further patterns spread over all 64 bits.
  for (int i = 0; i < 2000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    patterns.push_back(state);
  }
  for (Format format : {Format::Jet3, Format::Jet4})
    for (const auto& [type, size] : types) {
      // Stops the test rather than filling a buffer of the wrong width when the table and
      // storedKeyBytes disagree.
      ASSERT_EQ(storedKeyBytes(type), size);
      // Only the type is set; decodeFixedValue is given just enough to decode the stored bytes.
      ColumnInfo column;
      column.def.type = type;
      for (bool descending : {false, true})
        for (uint64_t pattern : patterns) {
          std::vector<uint8_t> stored(size);
          // Writes the pattern into the stored bytes low byte first.
          for (size_t b = 0; b < size; ++b) stored[b] = static_cast<uint8_t>(pattern >> (8 * b));
          const KeyColumnSpec spec{type, descending};
          // The two leading bytes check that both functions append after what the key already
          // holds rather than replacing it.
          std::vector<uint8_t> expected = {0x12, 0x34};
          appendKeyColumn(format, spec, decodeFixedValue(column, stored), expected);
          std::vector<uint8_t> made = {0x12, 0x34};
          // appendStoredKeyColumn takes no format, so its bytes must equal the decoded value's key
          // under both Jet3 and Jet4.
          appendStoredKeyColumn(spec, stored, made);
          // The pattern is printed in hex so a failing case can be added to the fixed list.
          ASSERT_EQ(made, expected) << "type " << static_cast<int>(type) << (descending ? " descending" : "")
                                    << " bytes " << std::hex << pattern;
        }
    }
}

}  // namespace
}  // namespace jet
