// Errors raised by the Jet engine. Every failure carries Jet's own error
// number, so the application can show "description (number)" exactly as
// users of the original engine know it.
#pragma once

#include <stdexcept>
#include <string>

namespace jet {

// Jet error numbers used across the engine.
namespace err {
inline constexpr int kInvalidUseOfNull = 94;
inline constexpr int kOverflow = 6;
inline constexpr int kTableExists = 3010;
inline constexpr int kDuplicateKey = 3022;
inline constexpr int kFileNotFound = 3024;
inline constexpr int kNotValidPath = 3044;
inline constexpr int kDatabaseCorrupt = 3049;
inline constexpr int kTooFewParameters = 3061;
inline constexpr int kSyntaxInExpression = 3075;
inline constexpr int kTableNotFound = 3078;
inline constexpr int kUnknownDestinationField = 3127;
inline constexpr int kSyntaxInFromClause = 3131;
inline constexpr int kSyntaxInInsert = 3134;
inline constexpr int kDatabaseExists = 3204;
inline constexpr int kItemNotFound = 3265;
inline constexpr int kUnrecognizedFormat = 3343;
inline constexpr int kDataTypeMismatch = 3464;
inline constexpr int kCannotEncode = 3421;  // value cannot be stored in this column
inline constexpr int kDiskIo = 3043;
inline constexpr int kFieldTooSmall = 3163;  // value longer than the column holds
}  // namespace err

class Error : public std::runtime_error {
 public:
  Error(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int number() const { return number_; }
  std::string description() const { return what(); }

 private:
  int number_;
};

}  // namespace jet
