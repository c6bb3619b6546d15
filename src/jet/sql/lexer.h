// Splits Jet SQL text into tokens.
//
// Jet's lexical rules: names are bare words or [bracketed] (brackets allow
// blanks and punctuation); text literals use single or double quotes, a
// doubled quote standing for one; #...# encloses a date literal, month
// first; `?` is a positional parameter. Keywords are bare words; the parser
// recognises them without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jet::sql {

struct Token {
  enum class Kind { Name, Number, Text, Date, Parameter, Symbol, End };
  Kind kind = Kind::End;
  std::string text;     // name without brackets, literal without quotes, symbol
  bool bracketed = false;  // Name written as [..]: never a keyword
  size_t begin = 0;     // offset of the token in the statement
  size_t end = 0;       // offset just past it

  // A bare word equal to `word` without regard to case.
  bool isKeyword(std::string_view word) const;
  bool isSymbol(std::string_view s) const { return kind == Kind::Symbol && text == s; }
};

// Tokens of `sql`, ending with one End token. An unterminated literal or a
// character Jet does not know raises 3075 quoting the rest of the text.
std::vector<Token> tokenize(std::string_view sql);

bool equalsNoCase(std::string_view a, std::string_view b);

// Whether the first word of `sql` is `keyword` (without regard to case):
// tells a SELECT from a table name or an action statement.
bool startsWithKeyword(std::string_view sql, std::string_view keyword);

}  // namespace jet::sql
