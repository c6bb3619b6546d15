// Text at the file boundary and the CSV forms of values: the conversions
// whose edge cases the fixtures do not reach.
#include <gtest/gtest.h>

#include <cmath>

#include "jet/csv_export.h"
#include "jet/text_codec.h"

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(TextCodec, Jet4CompressedRunsSwitchOnZeroBytes) {
  // "ab", then the two-byte run "€" (U+20AC), then "c".
  EXPECT_EQ(jet::decodeText(jet::Format::Jet4, bytes({0xFF, 0xFE, 'a', 'b', 0, 0xAC, 0x20, 0, 'c'})), "ab\u20ACc");
  // Without the FF FE mark the bytes are plain UCS-2.
  EXPECT_EQ(jet::decodeText(jet::Format::Jet4, bytes({'h', 0, 'i', 0})), "hi");
  // A dangling half character never reads past the value.
  EXPECT_EQ(jet::decodeText(jet::Format::Jet4, bytes({0xFF, 0xFE, 'a', 0, 0x41})), "a");
}

TEST(TextCodec, CompressionRoundTripsAndRefusesWhatWouldMisread) {
  for (const char* text : {"plain ascii", "Umsätze für Köln", "mixed € and ü and Ж", ""}) {
    std::vector<uint8_t> stored = jet::encodeText(jet::Format::Jet4, text, true);
    EXPECT_EQ(jet::decodeText(jet::Format::Jet4, stored), text);
  }
  EXPECT_EQ(jet::compressUcs2("abc"), bytes({0xFF, 0xFE, 'a', 'b', 'c'}));
  // U+0100 has a zero low byte, which reads as a mode switch: no compression.
  EXPECT_TRUE(jet::compressUcs2("\u0100").empty());
  EXPECT_EQ(jet::encodeText(jet::Format::Jet4, "\u0100", true), bytes({0x00, 0x01}));
}

TEST(TextCodec, CodePage1252BothWays) {
  EXPECT_EQ(jet::decodeCp1252(bytes({0x80, 0xE4, 0x9F, 'x'})), "€äŸx");
  EXPECT_EQ(jet::encodeCp1252("€äŸx"), bytes({0x80, 0xE4, 0x9F, 'x'}));
  // The bytes without a character are written back as they were read.
  EXPECT_EQ(jet::encodeCp1252(jet::decodeCp1252(bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}))),
            bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}));
  try {
    jet::encodeCp1252("Ж");
    FAIL() << "no error";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), jet::err::kCannotEncode);
    EXPECT_NE(e.description().find("U+0416"), std::string::npos) << e.description();
  }
  EXPECT_THROW(jet::encodeUcs2("\xC3"), jet::Error);  // truncated UTF-8
  EXPECT_EQ(jet::textLength("a€\U0001F600"), 4u);
}

TEST(CsvValues, DatesAcrossTheWholeRange) {
  struct Case {
    double days;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "1899-12-30 00:00:00"},
      {1.5, "1899-12-31 12:00:00"},
      {-1.25, "1899-12-29 06:00:00"},  // negative days, positive time of day
      {-657434.0, "0100-01-01 00:00:00"},
      {2958465.999988426, "9999-12-31 23:59:59"},
      {36526.99999999, "2000-01-02 00:00:00"},  // rounds up into the next day
      {-1.9999999, "1899-12-30 00:00:00"},  // a negative day rounds up too
      {29221.0, "1980-01-01 00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(jet::formatDateTime({c.days}), c.text) << c.days;
}

TEST(CsvValues, FieldsFollowTheDumpConventions) {
  jet::Guid guid;
  for (int i = 0; i < 16; ++i) guid.bytes[i] = static_cast<uint8_t>(i + 1);
  jet::Decimal small{true, 18, 4, 123};
  jet::Decimal big{false, 28, 0, (static_cast<unsigned __int128>(1) << 96) - 1};
  const std::pair<jet::Value, const char*> cases[] = {
      {jet::Value::null(), ""},
      {jet::Value::boolean(true), "1"},
      {jet::Value::boolean(false), "0"},
      {jet::Value::text("say \"hi\"\nbye"), "\"say \"\"hi\"\"\nbye\""},
      {jet::Value::currency({-12345}), "-1.2345"},
      {jet::Value::currency({INT64_MIN}), "-922337203685477.5808"},
      {jet::Value::dbl(0.1), "0.1"},
      {jet::Value::dbl(1e300), "1e+300"},
      {jet::Value::single(0.15f), "0.15"},
      {jet::Value::decimal(small), "-0.0123"},
      {jet::Value::decimal(big), "79228162514264337593543950335"},
      {jet::Value::guid(guid), "\"{04030201-0605-0807-090A-0B0C0D0E0F10}\""},
      {jet::Value::binary({'a', '"', 0x01}), "\"a\"\"\x01\""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(jet::csvField(value), text);
}

}  // namespace
