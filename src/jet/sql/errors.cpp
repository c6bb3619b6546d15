/*
 * Builds the SQL layer's errors, each pairing a jet::err number with the message text Jet shows,
 * with the caller's detail quoted inside it.
 */
#include "jet/sql/errors.h"

namespace jet::sql {

Error syntaxInExpression(std::string_view expression) {
  return Error(jet::err::kSyntaxInExpression,
               "Syntax error (missing operator) in query expression '" + std::string(expression) +
                   "'.");
}

Error tableNotFound(std::string_view table) {
  return Error(jet::err::kTableNotFound,
               "The Microsoft Jet database engine cannot find the input table or query '" +
                   std::string(table) +
                   "'. Make sure it exists and that its name is spelled correctly.");
}

Error unknownDestinationField(std::string_view field) {
  return Error(jet::err::kUnknownDestinationField,
               "The INSERT INTO statement contains the following unknown field name: '" +
                   std::string(field) +
                   "'. Make sure you have typed the name correctly, and try the operation again.");
}

Error tooFewParameters(size_t expected, const std::vector<std::string>& unknownNames) {
  std::string text = "Too few parameters. Expected " + std::to_string(expected) + ".";
  for (size_t i = 0; i < unknownNames.size(); ++i) {
    // With expected 2 and the names "Prce" and "Qty", the text is "Too few parameters. Expected 2.
    // No column or parameter value named 'Prce', 'Qty'."; with no names it ends after "Expected
    // 2.".
    text += (i == 0 ? " No column or parameter value named '" : ", '") + unknownNames[i] + "'";
  }
  if (!unknownNames.empty()) text += ".";
  return Error(jet::err::kTooFewParameters, text);
}

Error itemNotFound() {
  return Error(jet::err::kItemNotFound, "Item not found in this collection.");
}

Error criteriaTypeMismatch() {
  return Error(jet::err::kDataTypeMismatch, "Data type mismatch in criteria expression.");
}

}  // namespace jet::sql
