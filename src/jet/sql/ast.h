// Syntax tree of the Jet SQL statements the engine runs.
//
// The parser builds it with names as written; the binder (binder.h) then
// resolves each column name to its position in one table's row and each
// parameter to a slot of the statement's parameter values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "jet/database.h"
#include "jet/value.h"

namespace jet::sql {

enum class BinaryOp {
  Or, And, Eq, Ne, Lt, Le, Gt, Ge, Like, Concat, Add, Sub, Mul, Div, IntDiv, Mod, Pow
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  enum class Kind {
    Literal,    // value
    Column,     // name (qualifier optional); column set by the binder
    Parameter,  // `?` (name empty) or a named one; slot set by the binder
    Not,        // args[0]
    Negate,     // args[0]
    Binary,     // op, args[0], args[1]
    IsNull,     // args[0]; negated for Is Not Null
    InList,     // args[0] In (args[1..]); negated for Not In
    Between,    // args[0] Between args[1] And args[2]; negated for Not Between
    Function,   // name(args); Count is an aggregate
  };
  Kind kind = Kind::Literal;
  Value value;
  std::string name;
  std::string qualifier;
  BinaryOp op = BinaryOp::Eq;
  bool negated = false;
  bool countStar = false;  // Count(*)
  std::vector<ExprPtr> args;
  std::string text;  // the expression as the statement spells it

  int column = -1;  // Column after binding
  int slot = -1;    // Parameter after binding
};

struct SelectItem {
  ExprPtr expr;        // null for `*`
  std::string alias;   // AS name, empty when none
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct TableRef {
  std::string name;
  std::string alias;
};

struct SelectStatement {
  std::vector<SelectItem> items;  // one null item for `*`
  TableRef from;
  ExprPtr where;
  std::vector<OrderItem> orderBy;
};

struct InsertStatement {
  std::string table;
  std::optional<std::string> inDatabase;  // IN 'path'
  std::vector<std::string> columns;       // empty: none listed
  std::optional<SelectStatement> select;  // INSERT ... SELECT
  std::vector<ExprPtr> values;            // INSERT ... VALUES
};

struct Assignment {
  std::string column;
  ExprPtr value;
};

struct UpdateStatement {
  TableRef table;
  std::vector<Assignment> assignments;
  ExprPtr where;
};

struct DeleteStatement {
  TableRef table;
  ExprPtr where;
};

struct CreateTableStatement {
  std::string table;
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;  // PRIMARY KEY / UNIQUE constraints
};

struct CreateIndexStatement {
  std::string table;
  IndexDef index;
};

using Statement = std::variant<SelectStatement, InsertStatement, UpdateStatement,
                               DeleteStatement, CreateTableStatement, CreateIndexStatement>;

}  // namespace jet::sql
