// A single field value as the engine and the application see it.
//
// The kind follows the Jet column type the value came from, so a value read
// from a Currency column stays Currency when written back. Text is UTF-8 in
// memory; conversion to the file's code page or UCS-2 happens at the file
// boundary only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet {

// Currency: a 64-bit integer scaled by 10,000 (four decimals), as stored.
struct Currency {
  int64_t scaled = 0;
  friend bool operator==(const Currency&, const Currency&) = default;
};

// Date/Time: days since 1899-12-30 as a double, the fraction the time of day
// (Jet's own representation; negative days keep the time positive).
struct DateTime {
  double days = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// GUID / replication ID: the 16 bytes in file order.
struct Guid {
  std::array<uint8_t, 16> bytes{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// Decimal/Numeric: sign, 96-bit magnitude and scale (digits after the point).
struct Decimal {
  bool negative = false;
  uint8_t precision = 18;
  uint8_t scale = 0;
  unsigned __int128 magnitude = 0;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

using Bytes = std::vector<uint8_t>;

class Value {
 public:
  enum class Kind : uint8_t {
    Null, Boolean, Byte, Integer, Long, Currency, Single, Double,
    DateTime, Text, Binary, Guid, Decimal
  };

  Value() = default;
  static Value null() { return Value(); }
  static Value boolean(bool b) { return Value(Storage(std::in_place_index<1>, b)); }
  static Value byte(uint8_t v) { return Value(Storage(std::in_place_index<2>, v)); }
  static Value integer(int16_t v) { return Value(Storage(std::in_place_index<3>, v)); }
  static Value longInt(int32_t v) { return Value(Storage(std::in_place_index<4>, v)); }
  static Value currency(Currency v) { return Value(Storage(std::in_place_index<5>, v)); }
  static Value single(float v) { return Value(Storage(std::in_place_index<6>, v)); }
  static Value dbl(double v) { return Value(Storage(std::in_place_index<7>, v)); }
  static Value dateTime(DateTime v) { return Value(Storage(std::in_place_index<8>, v)); }
  static Value text(std::string utf8) { return Value(Storage(std::in_place_index<9>, std::move(utf8))); }
  static Value binary(Bytes b) { return Value(Storage(std::in_place_index<10>, std::move(b))); }
  static Value guid(Guid g) { return Value(Storage(std::in_place_index<11>, g)); }
  static Value decimal(Decimal d) { return Value(Storage(std::in_place_index<12>, d)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return v_.index() == 0; }
  bool isText() const { return kind() == Kind::Text; }
  // Boolean..DateTime and Decimal.
  bool isNumeric() const {
    const Kind k = kind();
    return (k >= Kind::Boolean && k <= Kind::DateTime) || k == Kind::Decimal;
  }

  // Accessors; calling one for another kind is a programming error.
  bool asBool() const { return std::get<1>(v_); }
  uint8_t asByte() const { return std::get<2>(v_); }
  int16_t asInteger() const { return std::get<3>(v_); }
  int32_t asLong() const { return std::get<4>(v_); }
  Currency asCurrency() const { return std::get<5>(v_); }
  float asSingle() const { return std::get<6>(v_); }
  double asDouble() const { return std::get<7>(v_); }
  DateTime asDateTime() const { return std::get<8>(v_); }
  const std::string& asText() const { return std::get<9>(v_); }
  const Bytes& asBinary() const { return std::get<10>(v_); }
  const Guid& asGuid() const { return std::get<11>(v_); }
  const Decimal& asDecimal() const { return std::get<12>(v_); }

  // Numeric view of any numeric kind (Yes/No gives -1 or 0, as in Jet).
  // REQUIRES: isNumeric().
  double toDouble() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  using Storage = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, Currency,
                               float, double, DateTime, std::string, Bytes, Guid, Decimal>;
  explicit Value(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

using Row = std::vector<Value>;

}  // namespace jet
