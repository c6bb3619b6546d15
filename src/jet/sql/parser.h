// Parses one Jet SQL statement into its syntax tree (ast.h).
//
// Syntax errors raise jet::Error with Jet's number for the clause at fault,
// quoting the offending expression where Jet does: 3075 (expression), 3131
// (FROM clause), 3134 (INSERT INTO), 3144 (UPDATE), 3135 (DELETE), 3290 /
// 3291 / 3292 (CREATE TABLE / INDEX / field definition), 3129 (not a
// statement), 3142 (text after the end). No input crashes the parser.
#pragma once

#include <string_view>

#include "jet/sql/ast.h"

namespace jet::sql {

Statement parseStatement(std::string_view sql);

// One expression alone (a column's default value, for instance); 3075 when
// it is not exactly one expression.
ExprPtr parseExpression(std::string_view text);

// A deep copy of a statement, for running one parsed text again: binding
// changes the tree it binds.
Statement copyStatement(const Statement& statement);

}  // namespace jet::sql
