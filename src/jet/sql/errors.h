// Jet error numbers and texts raised by the SQL layer and the DAO facade,
// beside the engine-wide ones in jet/error.h. Each helper builds the error
// with the clear text Jet itself shows, so callers only pass the detail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jet/error.h"

namespace jet::sql {

namespace err {
inline constexpr int kTypeMismatch = 13;
inline constexpr int kTableInUse = 3008;
inline constexpr int kNoCurrentRecord = 3021;
inline constexpr int kUpdateWithoutEdit = 3020;
inline constexpr int kReadOnly = 3027;
inline constexpr int kUndefinedFunction = 3085;
inline constexpr int kAggregateMix = 3122;
inline constexpr int kInvalidStatement = 3129;
inline constexpr int kCharactersAfterEnd = 3142;
inline constexpr int kSyntaxInUpdate = 3144;
inline constexpr int kSyntaxInDelete = 3135;
inline constexpr int kSyntaxInOrderBy = 3138;
inline constexpr int kValueCountMismatch = 3346;
inline constexpr int kSyntaxInCreateTable = 3290;
inline constexpr int kSyntaxInCreateIndex = 3291;
inline constexpr int kSyntaxInFieldDefinition = 3292;
inline constexpr int kNotSupported = 3251;
inline constexpr int kObjectClosed = 3420;
}  // namespace err

// 3075, quoting the expression as the statement spells it.
Error syntaxInExpression(std::string_view expression);
// 3078, naming the table.
Error tableNotFound(std::string_view table);
// 3127, naming the field.
Error unknownDestinationField(std::string_view field);
// 3061, with the number of values still missing and the names among them
// that are neither a column nor bound (a misspelt column, usually).
Error tooFewParameters(size_t expected, const std::vector<std::string>& unknownNames = {});
// 3265.
Error itemNotFound();
// 3464.
Error criteriaTypeMismatch();

}  // namespace jet::sql
