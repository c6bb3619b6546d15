/*
 * Parses Jet SQL into Statement values by recursive descent over the token list from tokenize,
 * choosing a statement reader from the first keyword. Each clause expression goes through
 * clauseExpression, which runs the precedence chain from orExpr down to primary and turns any
 * ExpressionFailure into 3075 quoting the clause. Every Expr node records the source text it came
 * from, for those messages. Constructs the engine does not run (TOP, DISTINCT, JOIN, GROUP BY,
 * HAVING, UNION, subqueries, unknown functions) are refused here with an error naming them.
 * copyStatement rebuilds a statement node by node, because expressions are held by unique
 * pointers.
 */
#include "jet/sql/parser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <type_traits>

#include "jet/sql/date_text.h"
#include "jet/sql/errors.h"
#include "jet/sql/lexer.h"

namespace jet::sql {

namespace {

// Raised inside expression parsing; the clause turns it into 3075 quoting
// the whole clause expression, as Jet does.
struct ExpressionFailure {};

// None of these bare words can be a table, column or alias name; writing one in brackets, e.g.
// [order], lifts that.
bool isReserved(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "select", "from", "where", "order", "by", "and", "or", "not", "is", "null",
      "like", "in", "between", "as", "insert", "into", "values", "update", "set",
      "delete", "create", "table", "index", "on", "mod", "asc", "desc", "group",
      "having", "union", "true", "false", "yes", "no"};
  for (std::string_view w : kWords) {
    if (t.isKeyword(w)) return true;
  }
  return false;
}

// Functions the evaluator knows; any other is refused when the statement is
// parsed, so that it fails even on a table without rows.
bool isKnownFunction(std::string_view name) {
  // Any other name followed by '(' raises the undefined-function error in functionCall.
  return equalsNoCase(name, "len") || equalsNoCase(name, "count");
}

// Jet SQL this engine does not run, named so the user sees what to avoid
// instead of a syntax error.
Error notSupported(std::string_view what) {
  std::string text = "'";
  text.append(what).append("' is not supported by this database engine.");
  return Error(err::kNotSupported, text);
}

// These words are not reserved, so they still work as names elsewhere; tableRef and
// rejectUnsupportedClause check for them explicitly.
bool isJoinWord(const Token& t) {
  return t.isKeyword("join") || t.isKeyword("inner") || t.isKeyword("left") ||
         t.isKeyword("right");
}

class Parser {
 public:
  explicit Parser(std::string_view sql) : sql_(sql), tokens_(tokenize(sql)) {}

  ExprPtr runExpression() {
    ExprPtr e = clauseExpression({}, {});
    // A ';' stops clauseExpression, but a bare expression must run to the end of the text, so
    // anything after it fails here quoting the whole text.
    if (peek().kind != Token::Kind::End) throw syntaxInExpression(sql_);
    return e;
  }

  Statement run() {
    Statement s = statement();
    // One trailing ';' is allowed; any token after it raises the characters-after-end error.
    if (peek().isSymbol(";")) ++pos_;
    if (peek().kind != Token::Kind::End) {
      throw Error(err::kCharactersAfterEnd, "Characters found after end of SQL statement.");
    }
    return s;
  }

 private:
  // --- token helpers -------------------------------------------------------

  const Token& peek(size_t ahead = 0) const {
    // Looking past the end always yields the End token, and take likewise never moves past End.
    const size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
    return tokens_[i];
  }
  const Token& take() {
    const Token& t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool acceptKeyword(std::string_view w) {
    if (!peek().isKeyword(w)) return false;
    ++pos_;
    return true;
  }
  bool acceptSymbol(std::string_view s) {
    if (!peek().isSymbol(s)) return false;
    ++pos_;
    return true;
  }
  // A table, column or index name: bracketed, or a bare word that is no
  // reserved word.
  std::optional<std::string> acceptName() {
    const Token& t = peek();
    // Bracketed names skip the reserved-word test, so [select] is accepted as a name.
    if (t.kind != Token::Kind::Name || (!t.bracketed && isReserved(t))) return std::nullopt;
    ++pos_;
    return t.text;
  }

  // The source text from the first token's start to the end of the token before endToken, with
  // inner blanks as written; empty when no token lies between.
  std::string textBetween(size_t firstToken, size_t endToken) const {
    if (endToken <= firstToken) return {};
    const size_t b = tokens_[firstToken].begin;
    const size_t e = tokens_[endToken - 1].end;
    return std::string(sql_.substr(b, e - b));
  }

  // --- statements ----------------------------------------------------------

  Statement statement() {
    // A plain SELECT reports FROM errors as 3131; INSERT ... SELECT passes the INSERT syntax error
    // number instead.
    if (acceptKeyword("select")) return selectBody(jet::err::kSyntaxInFromClause);
    if (acceptKeyword("insert")) return insert();
    if (acceptKeyword("update")) return update();
    if (acceptKeyword("delete")) return deleteStatement();
    if (acceptKeyword("create")) {
      if (acceptKeyword("table")) return createTable();
      // UNIQUE is accepted before INDEX; CREATE UNIQUE TABLE falls through to the
      // invalid-statement error.
      const bool unique = acceptKeyword("unique");
      if (acceptKeyword("index")) return createIndex(unique);
    }
    throw Error(err::kInvalidStatement,
                "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or "
                "'UPDATE'.");
  }

  // After SELECT. `fromError` is the number for a malformed FROM clause
  // (3131, or 3134 inside INSERT INTO).
  SelectStatement selectBody(int fromError) {
    SelectStatement s;
    // TOP is refused only when a number follows it, so a column named Top still parses as the
    // first item.
    if (peek().isKeyword("top") && peek(1).kind == Token::Kind::Number) throw notSupported("TOP");
    for (std::string_view word : {"distinct", "distinctrow"}) {
      // DISTINCT followed by FROM or ',' is a column named Distinct, not the keyword.
      if (peek().isKeyword(word) && !peek(1).isKeyword("from") && !peek(1).isSymbol(",")) {
        throw notSupported(word == "distinct" ? "DISTINCT" : "DISTINCTROW");
      }
    }
    if (acceptSymbol("*")) {
      // A SelectItem with no expression stands for `*`.
      s.items.push_back(SelectItem{});
    } else {
      do {
        SelectItem item;
        // Each item stops at FROM, AS or ',', where the alias or the next item begins.
        item.expr = clauseExpression({"from", "as"}, {","});
        if (acceptKeyword("as")) {
          auto alias = acceptName();
          // AS without a usable name fails with 3075, quoting the item's text followed by " AS".
          if (!alias) throw syntaxInExpression(item.expr->text + " AS");
          item.alias = *alias;
        }
        s.items.push_back(std::move(item));
      } while (acceptSymbol(","));
    }
    if (!acceptKeyword("from")) {
      throw Error(3141,
                  "The SELECT statement includes a reserved word or an argument name that is "
                  "misspelled or missing, or the punctuation is incorrect.");
    }
    s.from = tableRef(fromError);
    // Checked before the general test below, so a JOIN, a comma, GROUP BY, HAVING or UNION after
    // the table gets a message naming it rather than a FROM-clause syntax error.
    rejectUnsupportedClause();
    // After the table only WHERE, ORDER, ';' or the end may follow; "FROM t x y" takes x as the
    // alias and then fails at y with fromError.
    if (!peek().isKeyword("where") && !peek().isKeyword("order") &&
        peek().kind != Token::Kind::End && !peek().isSymbol(";")) {
      throw fromClauseError(fromError);
    }
    if (acceptKeyword("where")) {
      // GROUP, HAVING and UNION stop the WHERE expression so that rejectUnsupportedClause can name
      // them.
      s.where = clauseExpression({"order", "group", "having", "union"}, {});
      rejectUnsupportedClause();
    }
    if (acceptKeyword("order")) {
      if (!acceptKeyword("by")) {
        throw Error(err::kSyntaxInOrderBy, "Syntax error in ORDER BY clause.");
      }
      do {
        OrderItem item;
        item.expr = clauseExpression({"asc", "desc", "union"}, {","});
        // ASC is the default and is simply consumed.
        if (acceptKeyword("desc")) item.descending = true;
        else acceptKeyword("asc");
        s.orderBy.push_back(std::move(item));
      } while (acceptSymbol(","));
      rejectUnsupportedClause();
    }
    return s;
  }

  // A clause of a SELECT after its table that this engine does not run.
  void rejectUnsupportedClause() const {
    const Token& t = peek();
    if (t.isKeyword("group")) throw notSupported("GROUP BY");
    if (t.isKeyword("having")) throw notSupported("HAVING");
    if (t.isKeyword("union")) throw notSupported("UNION");
    if (isJoinWord(t) || t.isSymbol(",")) throw notSupported("JOIN");
  }

  Error fromClauseError(int number) const {
    // Inside INSERT INTO, FROM-clause problems report as the INSERT syntax error, like every other
    // INSERT failure.
    if (number == jet::err::kSyntaxInInsert) return insertError();
    return Error(number, "Syntax error in FROM clause.");
  }
  static Error insertError() {
    return Error(jet::err::kSyntaxInInsert, "Syntax error in INSERT INTO statement.");
  }

  TableRef tableRef(int errorNumber) {
    TableRef ref;
    auto name = acceptName();
    if (!name) throw fromClauseError(errorNumber);
    ref.name = *name;
    if (acceptKeyword("as")) {
      auto alias = acceptName();
      if (!alias) throw fromClauseError(errorNumber);
      ref.alias = *alias;
    } else if (!isJoinWord(peek())) {
      if (auto alias = acceptName()) ref.alias = *alias;
    }
    return ref;
  }

  Statement insert() {
    InsertStatement s;
    if (!acceptKeyword("into")) throw insertError();
    auto table = acceptName();
    if (!table) throw insertError();
    s.table = *table;
    if (acceptKeyword("in")) {
      // The database after IN must be a quoted text literal.
      if (peek().kind != Token::Kind::Text) throw insertError();
      s.inDatabase = take().text;
    }
    if (acceptSymbol("(")) {
      do {
        auto column = acceptName();
        if (!column) throw insertError();
        s.columns.push_back(*column);
      } while (acceptSymbol(","));
      if (!acceptSymbol(")")) throw insertError();
    }
    if (acceptKeyword("select")) {
      s.select = selectBody(jet::err::kSyntaxInInsert);
    } else if (acceptKeyword("values")) {
      if (!acceptSymbol("(")) throw insertError();
      do {
        // Each value ends at ',' or ')' at its own level; a parenthesis nested inside a value is
        // consumed by primary first.
        s.values.push_back(clauseExpression({}, {",", ")"}));
      } while (acceptSymbol(","));
      if (!acceptSymbol(")")) throw insertError();
    } else {
      throw insertError();
    }
    return s;
  }

  Statement update() {
    const Error error(err::kSyntaxInUpdate, "Syntax error in UPDATE statement.");
    UpdateStatement s;
    auto name = acceptName();
    if (!name) throw error;
    s.table.name = *name;
    if (!acceptKeyword("set")) throw error;
    do {
      auto column = acceptName();
      if (!column) throw error;
      // For a qualified target, table.column, only the column is kept; the qualifier is not
      // compared with the table name.
      if (acceptSymbol(".")) {
        column = acceptName();
        if (!column) throw error;
      }
      if (!acceptSymbol("=")) throw error;
      s.assignments.push_back(Assignment{*column, clauseExpression({"where"}, {","})});
    } while (acceptSymbol(","));
    // The WHERE expression has no stop words, so it must run to the end of the statement or a ';'.
    if (acceptKeyword("where")) s.where = clauseExpression({}, {});
    return s;
  }

  Statement deleteStatement() {
    const Error error(err::kSyntaxInDelete, "Syntax error in DELETE statement.");
    DeleteStatement s;
    // DELETE [*|table.*] FROM table
    if (!acceptSymbol("*") && !peek().isKeyword("from")) {
      // In DELETE table.* FROM ..., the name before ".*" is read and then discarded.
      if (!acceptName() || !acceptSymbol(".") || !acceptSymbol("*")) throw error;
    }
    if (!acceptKeyword("from")) throw error;
    s.table = tableRef(err::kSyntaxInDelete);
    if (acceptKeyword("where")) s.where = clauseExpression({}, {});
    return s;
  }

  Statement createTable() {
    const Error error(err::kSyntaxInCreateTable, "Syntax error in CREATE TABLE statement.");
    CreateTableStatement s;
    auto name = acceptName();
    if (!name) throw error;
    s.table = *name;
    if (!acceptSymbol("(")) throw error;
    do {
      // An item starting with CONSTRAINT is a table constraint; any other item is read as a column
      // definition.
      if (acceptKeyword("constraint")) {
        s.indexes.push_back(tableConstraint(error));
      } else {
        columnDefinition(s);
      }
    } while (acceptSymbol(","));
    if (!acceptSymbol(")")) throw error;
    return s;
  }

  // CONSTRAINT name {PRIMARY KEY | UNIQUE} (col, ...)
  IndexDef tableConstraint(const Error& error) {
    IndexDef index;
    auto name = acceptName();
    if (!name) throw error;
    index.name = *name;
    constraintKind(index, error);
    if (!acceptSymbol("(")) throw error;
    do {
      auto column = acceptName();
      if (!column) throw error;
      index.columns.push_back(IndexColumn{*column, false});
    } while (acceptSymbol(","));
    if (!acceptSymbol(")")) throw error;
    return index;
  }

  void constraintKind(IndexDef& index, const Error& error) {
    if (acceptKeyword("primary")) {
      if (!acceptKeyword("key")) throw error;
      // PRIMARY KEY also makes the index unique and required.
      index.primary = true;
      index.unique = true;
      index.required = true;
    } else if (acceptKeyword("unique")) {
      index.unique = true;
    } else {
      throw error;
    }
  }

  void columnDefinition(CreateTableStatement& s) {
    const Error error(err::kSyntaxInFieldDefinition, "Syntax error in field definition.");
    ColumnDef column;
    auto name = acceptName();
    if (!name) throw error;
    column.name = *name;
    if (peek().kind != Token::Kind::Name) throw error;
    const std::string typeName = take().text;
    // columnType sets the size, autoNumber and numeric defaults before the optional size is read,
    // so TEXT alone gets 255 and TEXT(50) overrides it with 50.
    if (!columnType(typeName, column)) throw error;
    if (acceptSymbol("(")) {
      if (peek().kind != Token::Kind::Number) throw error;
      const int size = std::atoi(take().text.c_str());
      if (column.type == ColumnType::Numeric) {
        // Precision and scale are clamped rather than refused: DECIMAL(40, 30) becomes precision
        // 28, scale 28, and DECIMAL(10) keeps scale 0.
        column.precision = static_cast<uint8_t>(std::clamp(size, 1, 28));
        if (acceptSymbol(",")) {
          if (peek().kind != Token::Kind::Number) throw error;
          column.scale = static_cast<uint8_t>(std::clamp(std::atoi(take().text.c_str()), 0, 28));
        }
      } else {
        // Every other type takes only a size from 1 to 255; TEXT(0) or TEXT(300) raises the
        // field-definition error.
        if (size < 1 || size > 255) throw error;
        column.size = static_cast<uint16_t>(size);
      }
      if (!acceptSymbol(")")) throw error;
    }
    // Column options may come in any order and may repeat; a later NULL or NOT NULL overrides an
    // earlier one, and each PRIMARY KEY, UNIQUE or CONSTRAINT adds its own index.
    while (true) {
      if (acceptKeyword("not")) {
        if (!acceptKeyword("null")) throw error;
        column.required = true;
      } else if (acceptKeyword("null")) {
        column.required = false;
      } else if (peek().isKeyword("primary") || peek().isKeyword("unique")) {
        IndexDef index;
        // An inline primary key index is named "PrimaryKey"; an inline UNIQUE index takes the
        // column's name.
        index.name = peek().isKeyword("primary") ? "PrimaryKey" : column.name;
        constraintKind(index, error);
        index.columns.push_back(IndexColumn{column.name, false});
        s.indexes.push_back(std::move(index));
      } else if (acceptKeyword("constraint")) {
        IndexDef index;
        auto indexName = acceptName();
        if (!indexName) throw error;
        index.name = *indexName;
        constraintKind(index, error);
        index.columns.push_back(IndexColumn{column.name, false});
        s.indexes.push_back(std::move(index));
      } else {
        break;
      }
    }
    s.columns.push_back(std::move(column));
  }

  // Jet's DDL type names and their synonyms.
  static bool columnType(const std::string& name, ColumnDef& c) {
    struct Entry {
      std::string_view name;
      ColumnType type;
      uint16_t size;
      bool autoNumber;
    };
    static constexpr Entry kTypes[] = {
        {"text", ColumnType::Text, 255, false},      {"varchar", ColumnType::Text, 255, false},
        {"char", ColumnType::Text, 255, false},      {"string", ColumnType::Text, 255, false},
        {"memo", ColumnType::Memo, 0, false},        {"longtext", ColumnType::Memo, 0, false},
        {"byte", ColumnType::Byte, 0, false},        {"tinyint", ColumnType::Byte, 0, false},
        {"short", ColumnType::Integer, 0, false},    {"smallint", ColumnType::Integer, 0, false},
        {"long", ColumnType::Long, 0, false},        {"integer", ColumnType::Long, 0, false},
        {"int", ColumnType::Long, 0, false},         {"counter", ColumnType::Long, 0, true},
        {"autoincrement", ColumnType::Long, 0, true}, {"single", ColumnType::Single, 0, false},
        {"real", ColumnType::Single, 0, false},      {"double", ColumnType::Double, 0, false},
        {"float", ColumnType::Double, 0, false},     {"currency", ColumnType::Currency, 0, false},
        {"money", ColumnType::Currency, 0, false},   {"datetime", ColumnType::DateTime, 0, false},
        {"date", ColumnType::DateTime, 0, false},    {"time", ColumnType::DateTime, 0, false},
        {"yesno", ColumnType::Boolean, 0, false},    {"bit", ColumnType::Boolean, 0, false},
        {"logical", ColumnType::Boolean, 0, false},  {"guid", ColumnType::Guid, 0, false},
        {"longbinary", ColumnType::OLE, 0, false},   {"oleobject", ColumnType::OLE, 0, false},
        {"binary", ColumnType::Binary, 255, false},  {"decimal", ColumnType::Numeric, 0, false},
        {"numeric", ColumnType::Numeric, 0, false},
    };
    for (const Entry& e : kTypes) {
      if (equalsNoCase(name, e.name)) {
        c.type = e.type;
        c.size = e.size;
        c.autoNumber = e.autoNumber;
        // DECIMAL and NUMERIC without a size default to precision 18 and scale 0.
        if (e.type == ColumnType::Numeric) {
          c.precision = 18;
          c.scale = 0;
        }
        return true;
      }
    }
    return false;
  }

  Statement createIndex(bool unique) {
    const Error error(err::kSyntaxInCreateIndex, "Syntax error in CREATE INDEX statement.");
    CreateIndexStatement s;
    s.index.unique = unique;
    auto name = acceptName();
    if (!name) throw error;
    s.index.name = *name;
    if (!acceptKeyword("on")) throw error;
    auto table = acceptName();
    if (!table) throw error;
    s.table = *table;
    if (!acceptSymbol("(")) throw error;
    do {
      auto column = acceptName();
      if (!column) throw error;
      bool descending = false;
      if (acceptKeyword("desc")) descending = true;
      else acceptKeyword("asc");
      s.index.columns.push_back(IndexColumn{*column, descending});
    } while (acceptSymbol(","));
    if (!acceptSymbol(")")) throw error;
    if (acceptKeyword("with")) {
      do {
        // WITH options follow one another without separators, as in WITH PRIMARY DISALLOW NULL;
        // the loop continues while the next word starts another option, and PRIMARY also sets
        // unique and required.
        if (acceptKeyword("primary")) {
          s.index.primary = s.index.unique = s.index.required = true;
        } else if (acceptKeyword("disallow")) {
          if (!acceptKeyword("null")) throw error;
          s.index.required = true;
        } else if (acceptKeyword("ignore")) {
          if (!acceptKeyword("null")) throw error;
          s.index.ignoreNulls = true;
        } else {
          throw error;
        }
      } while (peek().isKeyword("primary") || peek().isKeyword("disallow") ||
               peek().isKeyword("ignore"));
    }
    return s;
  }

  // --- expressions ---------------------------------------------------------

  // Parses one expression that must be followed by the end of the
  // statement, `;`, one of `stopWords` or one of `stopSymbols`. A failure
  // raises 3075 quoting the expression up to that point of the clause.
  ExprPtr clauseExpression(std::initializer_list<std::string_view> stopWords,
                           std::initializer_list<std::string_view> stopSymbols) {
    const size_t first = pos_;
    auto atStop = [&] {
      const Token& t = peek();
      if (t.kind == Token::Kind::End || t.isSymbol(";")) return true;
      for (auto w : stopWords) {
        if (t.isKeyword(w)) return true;
      }
      for (auto s : stopSymbols) {
        if (t.isSymbol(s)) return true;
      }
      return false;
    };
    // Skips forward to the clause's stop point, counting parentheses so that a stop inside them
    // does not end the skip, while an unmatched ')' does. For "WHERE a = = 1 ORDER BY b", primary
    // fails at the second '=', the skip stops at ORDER, and 3075 quotes "a = = 1".
    auto fail = [&]() -> Error {
      int depth = 0;
      while (peek().kind != Token::Kind::End) {
        if (depth == 0 && atStop()) break;
        if (peek().isSymbol("(")) ++depth;
        if (peek().isSymbol(")") && --depth < 0) break;
        take();
      }
      return syntaxInExpression(textBetween(first, pos_));
    };
    ExprPtr e;
    try {
      e = orExpr();
    } catch (const ExpressionFailure&) {
      throw fail();
    }
    // A well-formed expression followed by something that is not a stop fails the same way: "WHERE
    // a b" quotes "a b".
    if (!atStop()) throw fail();
    return e;
  }

  // The node's text runs from firstToken to the current position, so make must be called after the
  // node's last token has been consumed.
  ExprPtr make(Expr::Kind kind, size_t firstToken) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->text = textBetween(firstToken, pos_);
    return e;
  }
  ExprPtr binary(BinaryOp op, ExprPtr l, ExprPtr r, size_t first) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Binary;
    e->op = op;
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    // The text spans both operands and the operator between them, e.g. "a + b".
    e->text = textBetween(first, pos_);
    return e;
  }

  // The loops at each level build left-associative trees: "a OR b OR c" is (a OR b) OR c, and
  // every node's text starts at a.
  ExprPtr orExpr() {
    const size_t first = pos_;
    ExprPtr l = andExpr();
    while (acceptKeyword("or")) l = binary(BinaryOp::Or, std::move(l), andExpr(), first);
    return l;
  }
  ExprPtr andExpr() {
    const size_t first = pos_;
    ExprPtr l = notExpr();
    while (acceptKeyword("and")) l = binary(BinaryOp::And, std::move(l), notExpr(), first);
    return l;
  }
  ExprPtr notExpr() {
    const size_t first = pos_;
    if (acceptKeyword("not")) {
      // NOT binds looser than a comparison: "NOT a = 1" is NOT (a = 1).
      ExprPtr operand = notExpr();
      auto e = make(Expr::Kind::Not, first);
      e->args.push_back(std::move(operand));
      return e;
    }
    return comparison();
  }
  ExprPtr comparison() {
    const size_t first = pos_;
    ExprPtr l = concat();
    static constexpr std::pair<std::string_view, BinaryOp> kOps[] = {
        {"=", BinaryOp::Eq}, {"<>", BinaryOp::Ne}, {"<", BinaryOp::Lt},
        {"<=", BinaryOp::Le}, {">", BinaryOp::Gt}, {">=", BinaryOp::Ge}};
    for (auto [symbol, op] : kOps) {
      // Only one comparison is taken per level, so in "a = b = c" the second '=' stays unparsed
      // and clauseExpression fails at it.
      if (acceptSymbol(symbol)) return binary(op, std::move(l), concat(), first);
    }
    if (acceptKeyword("is")) {
      const bool negated = acceptKeyword("not");
      if (!acceptKeyword("null")) throw ExpressionFailure{};
      auto e = make(Expr::Kind::IsNull, first);
      e->negated = negated;
      e->args.push_back(std::move(l));
      return e;
    }
    // NOT is consumed here only when LIKE, IN or BETWEEN follows it; otherwise it is left in place
    // and the expression ends before it.
    const bool negated = peek().isKeyword("not") &&
                         (peek(1).isKeyword("like") || peek(1).isKeyword("in") ||
                          peek(1).isKeyword("between"));
    if (negated) ++pos_;
    if (acceptKeyword("like")) {
      ExprPtr e = binary(BinaryOp::Like, std::move(l), concat(), first);
      // NOT LIKE becomes a Not node around the Like node, whereas NOT IN and NOT BETWEEN set
      // negated on their own node.
      return negated ? negate(std::move(e), first) : std::move(e);
    }
    if (acceptKeyword("in")) {
      if (!acceptSymbol("(")) throw ExpressionFailure{};
      rejectSubquery();
      std::vector<ExprPtr> args;
      args.push_back(std::move(l));
      do {
        // args[0] is the tested value and the rest are the list items, each a full expression, as
        // in IN (1, 2 + 3, x OR y).
        args.push_back(orExpr());
      } while (acceptSymbol(","));
      if (!acceptSymbol(")")) throw ExpressionFailure{};
      auto e = make(Expr::Kind::InList, first);
      e->negated = negated;
      e->args = std::move(args);
      return e;
    }
    if (acceptKeyword("between")) {
      // The bounds are parsed at concat level, so the AND between them belongs to BETWEEN and is
      // not read as a logical AND.
      ExprPtr low = concat();
      if (!acceptKeyword("and")) throw ExpressionFailure{};
      ExprPtr high = concat();
      auto e = make(Expr::Kind::Between, first);
      e->negated = negated;
      e->args.push_back(std::move(l));
      e->args.push_back(std::move(low));
      e->args.push_back(std::move(high));
      return e;
    }
    return l;
  }
  // After "(": a SELECT there is a subquery.
  void rejectSubquery() const {
    if (peek().isKeyword("select")) throw notSupported("SELECT inside a statement (subquery)");
  }
  ExprPtr negate(ExprPtr operand, size_t first) {
    auto e = make(Expr::Kind::Not, first);
    e->args.push_back(std::move(operand));
    return e;
  }
  // '&' binds looser than + and -, so "a & b + 1" is a & (b + 1).
  ExprPtr concat() {
    const size_t first = pos_;
    ExprPtr l = additive();
    while (acceptSymbol("&")) l = binary(BinaryOp::Concat, std::move(l), additive(), first);
    return l;
  }
  ExprPtr additive() {
    const size_t first = pos_;
    ExprPtr l = modulo();
    while (true) {
      if (acceptSymbol("+")) l = binary(BinaryOp::Add, std::move(l), modulo(), first);
      else if (acceptSymbol("-")) l = binary(BinaryOp::Sub, std::move(l), modulo(), first);
      else return l;
    }
  }
  ExprPtr modulo() {
    const size_t first = pos_;
    ExprPtr l = integerDivision();
    while (acceptKeyword("mod")) l = binary(BinaryOp::Mod, std::move(l), integerDivision(), first);
    return l;
  }
  ExprPtr integerDivision() {
    const size_t first = pos_;
    ExprPtr l = multiplicative();
    while (acceptSymbol("\\")) l = binary(BinaryOp::IntDiv, std::move(l), multiplicative(), first);
    return l;
  }
  ExprPtr multiplicative() {
    const size_t first = pos_;
    ExprPtr l = power();
    while (true) {
      if (acceptSymbol("*")) l = binary(BinaryOp::Mul, std::move(l), power(), first);
      else if (acceptSymbol("/")) l = binary(BinaryOp::Div, std::move(l), power(), first);
      else return l;
    }
  }
  ExprPtr power() {
    const size_t first = pos_;
    // '^' groups to the left and takes its operands from unary, so "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2 and
    // "-2 ^ 2" is (-2) ^ 2.
    ExprPtr l = unary();
    while (acceptSymbol("^")) l = binary(BinaryOp::Pow, std::move(l), unary(), first);
    return l;
  }
  ExprPtr unary() {
    const size_t first = pos_;
    if (acceptSymbol("-")) {
      ExprPtr operand = unary();
      auto e = make(Expr::Kind::Negate, first);
      e->args.push_back(std::move(operand));
      return e;
    }
    // A leading '+' is dropped without creating a node.
    if (acceptSymbol("+")) return unary();
    return primary();
  }

  ExprPtr literal(Value v, size_t first) {
    auto e = make(Expr::Kind::Literal, first);
    e->value = std::move(v);
    return e;
  }

  ExprPtr primary() {
    const size_t first = pos_;
    const Token& t = peek();
    switch (t.kind) {
      case Token::Kind::Number: {
        take();
        // Number tokens carry no sign; a negative literal is a Negate node over a positive one.
        return literal(numberValue(t.text), first);
      }
      case Token::Kind::Text: {
        take();
        return literal(Value::text(t.text), first);
      }
      case Token::Kind::Date: {
        take();
        auto d = parseDateLiteral(t.text);
        // A date literal that parseDateLiteral rejects fails the whole clause with 3075.
        if (!d) throw ExpressionFailure{};
        return literal(Value::dateTime(*d), first);
      }
      case Token::Kind::Parameter: {
        take();
        return make(Expr::Kind::Parameter, first);
      }
      case Token::Kind::Symbol: {
        // A term may start with '(' and no other symbol; the inner node is returned with its text
        // widened to include the parentheses.
        if (!acceptSymbol("(")) throw ExpressionFailure{};
        rejectSubquery();
        ExprPtr inner = orExpr();
        if (!acceptSymbol(")")) throw ExpressionFailure{};
        inner->text = textBetween(first, pos_);
        return inner;
      }
      case Token::Kind::Name:
        return namedPrimary(first);
      case Token::Kind::End:
        break;
    }
    throw ExpressionFailure{};
  }

  ExprPtr namedPrimary(size_t first) {
    const Token& t = peek();
    if (!t.bracketed) {
      // TRUE, YES, FALSE, NO and NULL are literals only when written bare; [Yes] is a column.
      if (t.isKeyword("true") || t.isKeyword("yes")) {
        take();
        return literal(Value::boolean(true), first);
      }
      if (t.isKeyword("false") || t.isKeyword("no")) {
        take();
        return literal(Value::boolean(false), first);
      }
      if (t.isKeyword("null")) {
        take();
        return literal(Value::null(), first);
      }
      if (isReserved(t)) throw ExpressionFailure{};
    }
    const std::string name = take().text;
    // A bare name directly followed by '(' is a function call, while [Len](x) is not.
    if (!t.bracketed && peek().isSymbol("(")) return functionCall(name, first);
    std::string qualifier;
    std::string column = name;
    // Both t.col and t!col qualify a column; the first name becomes the qualifier.
    if (acceptSymbol(".") || acceptSymbol("!")) {
      auto second = acceptName();
      if (!second) throw ExpressionFailure{};
      qualifier = name;
      column = *second;
    }
    auto e = make(Expr::Kind::Column, first);
    e->name = column;
    e->qualifier = qualifier;
    return e;
  }

  ExprPtr functionCall(const std::string& name, size_t first) {
    if (!isKnownFunction(name)) {
      std::string text = "Undefined function '";
      text.append(name).append("' in expression: '").append(name);
      text.append("' is not supported by this database engine.");
      throw Error(err::kUndefinedFunction, text);
    }
    take();  // (
    std::vector<ExprPtr> args;
    bool star = false;
    // `*` sets countStar and leaves args empty, as in COUNT(*); an empty list, as in LEN(), also
    // leaves args empty.
    if (acceptSymbol("*")) {
      star = true;
    } else if (!peek().isSymbol(")")) {
      do {
        args.push_back(orExpr());
      } while (acceptSymbol(","));
    }
    if (!acceptSymbol(")")) throw ExpressionFailure{};
    auto e = make(Expr::Kind::Function, first);
    e->name = name;
    e->countStar = star;
    e->args = std::move(args);
    return e;
  }

  // Whole numbers that fit a Long are Long, others Double, as in Jet.
  static Value numberValue(const std::string& text) {
    // The text has no sign, so no lower bound is needed. "2147483647" is a Long, while
    // "2147483648", "1.0" and "1e3" are Doubles; a digit run too long for int64 fails from_chars
    // and is read by strtod instead.
    if (text.find_first_of(".eE") == std::string::npos) {
      int64_t v = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && p == text.data() + text.size() &&
          v <= std::numeric_limits<int32_t>::max()) {
        return Value::longInt(static_cast<int32_t>(v));
      }
    }
    return Value::dbl(std::strtod(text.c_str(), nullptr));
  }

  std::string_view sql_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace

Statement parseStatement(std::string_view sql) { return Parser(sql).run(); }

ExprPtr parseExpression(std::string_view text) { return Parser(text).runExpression(); }

namespace {

ExprPtr copyExpr(const ExprPtr& e) {
  // A null stays null, so an absent part such as a missing WHERE copies as absent.
  if (!e) return nullptr;
  auto copy = std::make_unique<Expr>();
  copy->kind = e->kind;
  copy->value = e->value;
  copy->name = e->name;
  copy->qualifier = e->qualifier;
  copy->op = e->op;
  copy->negated = e->negated;
  copy->countStar = e->countStar;
  for (const ExprPtr& a : e->args) copy->args.push_back(copyExpr(a));
  copy->text = e->text;
  // The column and slot fields are copied along with the parsed fields, so a copy keeps whatever
  // they hold.
  copy->column = e->column;
  copy->slot = e->slot;
  return copy;
}

SelectStatement copySelect(const SelectStatement& s) {
  SelectStatement copy;
  for (const SelectItem& item : s.items) copy.items.push_back(SelectItem{copyExpr(item.expr), item.alias});
  copy.from = s.from;
  copy.where = copyExpr(s.where);
  for (const OrderItem& o : s.orderBy) copy.orderBy.push_back(OrderItem{copyExpr(o.expr), o.descending});
  return copy;
}

}  // namespace

Statement copyStatement(const Statement& statement) {
  // SELECT, INSERT, UPDATE and DELETE hold expression trees by unique pointer and are rebuilt node
  // by node; every other statement kind is copied as a whole value.
  return std::visit(
      [](const auto& s) -> Statement {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SelectStatement>) {
          return copySelect(s);
        } else if constexpr (std::is_same_v<T, InsertStatement>) {
          InsertStatement copy;
          copy.table = s.table;
          copy.inDatabase = s.inDatabase;
          copy.columns = s.columns;
          // The SELECT part is copied only when present; otherwise the VALUES list carries the
          // rows.
          if (s.select) copy.select = copySelect(*s.select);
          for (const ExprPtr& v : s.values) copy.values.push_back(copyExpr(v));
          return copy;
        } else if constexpr (std::is_same_v<T, UpdateStatement>) {
          UpdateStatement copy;
          copy.table = s.table;
          for (const Assignment& a : s.assignments) copy.assignments.push_back(Assignment{a.column, copyExpr(a.value)});
          copy.where = copyExpr(s.where);
          return copy;
        } else if constexpr (std::is_same_v<T, DeleteStatement>) {
          return DeleteStatement{s.table, copyExpr(s.where)};
        } else {
          return s;
        }
      },
      statement);
}

}  // namespace jet::sql
