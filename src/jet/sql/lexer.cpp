/*
 * Turns statement text into a flat list of tokens in one forward pass. Lexer::run skips blanks,
 * records each token's byte offsets, and lets readToken choose a reader from the token's first
 * character. The list always ends with a single End token whose begin and end are both the text's
 * length. The case-folding helpers here fold ASCII letters only; the parser's keyword tests and
 * startsWithKeyword use them.
 */
#include "jet/sql/lexer.h"

#include <cctype>

#include "jet/sql/errors.h"

namespace jet::sql {

// ASCII letters only, whatever the process's locale: the bytes of a UTF-8
// name past ASCII are never folded by the C library in a UTF-8 locale, and
// names are compared for every field of every row.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    // Raw bytes are compared first, so fold runs only where they differ; bytes past ASCII must
    // match exactly, so "Name" equals "NAME" but "É" never equals "é".
    if (a[i] != b[i] && fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool startsWithKeyword(std::string_view sql, std::string_view keyword) {
  size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  // Too few remaining characters refuses the keyword before any comparison is made.
  if (sql.size() - i < keyword.size() || !equalsNoCase(sql.substr(i, keyword.size()), keyword)) {
    return false;
  }
  const size_t after = i + keyword.size();
  if (after == sql.size()) return true;
  const auto c = static_cast<unsigned char>(sql[after]);
  // The keyword must end at a word boundary: "SELECTION" and "selectä" do not start with SELECT,
  // while "select*" and "SELECT" followed by a line break do.
  return !(std::isalnum(c) || c == '_' || c >= 0x80);
}

bool Token::isKeyword(std::string_view word) const {
  // A bracketed word such as [Select] is always a name, so a column spelled like a keyword can
  // still be used when written in brackets.
  return kind == Kind::Name && !bracketed && equalsNoCase(text, word);
}

namespace {

bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Every byte from 0x80 up counts as a name character, so a UTF-8 name stays one token without
  // being decoded.
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

class Lexer {
 public:
  explicit Lexer(std::string_view sql) : sql_(sql) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    while (true) {
      skipBlanks();
      Token t;
      t.begin = pos_;
      // Offsets past the last real token land here, and the parser's peek clamps to this token, so
      // it always finds End at the close.
      if (pos_ >= sql_.size()) {
        t.end = pos_;
        out.push_back(t);
        return out;
      }
      readToken(t);
      t.end = pos_;
      out.push_back(std::move(t));
    }
  }

 private:
  void skipBlanks() {
    while (pos_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
  }

  [[noreturn]] void fail(size_t from) { throw syntaxInExpression(sql_.substr(from)); }

  void readToken(Token& t) {
    const char c = sql_[pos_];
    if (c == '[') {
      // The first ']' closes the name, so a name cannot contain ']'; the brackets themselves are
      // left out of the token text.
      const size_t close = sql_.find(']', pos_ + 1);
      if (close == std::string_view::npos) fail(pos_);
      t.kind = Token::Kind::Name;
      t.bracketed = true;
      t.text = std::string(sql_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
    } else if (c == '\'' || c == '"') {
      readQuoted(t, c);
    } else if (c == '#') {
      // The text between the # signs is kept unparsed; the parser turns it into a date and rejects
      // it there.
      const size_t close = sql_.find('#', pos_ + 1);
      if (close == std::string_view::npos) fail(pos_);
      t.kind = Token::Kind::Date;
      t.text = std::string(sql_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && pos_ + 1 < sql_.size() &&
                std::isdigit(static_cast<unsigned char>(sql_[pos_ + 1])))) {
      // Reached for a digit, or for a '.' directly before a digit: ".5" is a number, while the '.'
      // in "t.col" becomes a symbol.
      readNumber(t);
    } else if (isNameChar(c)) {
      t.kind = Token::Kind::Name;
      const size_t start = pos_;
      while (pos_ < sql_.size() && isNameChar(sql_[pos_])) ++pos_;
      t.text = std::string(sql_.substr(start, pos_ - start));
    } else if (c == '?') {
      t.kind = Token::Kind::Parameter;
      t.text = "?";
      ++pos_;
    } else {
      readSymbol(t);
    }
  }

  void readQuoted(Token& t, char quote) {
    const size_t start = pos_;
    ++pos_;
    t.kind = Token::Kind::Text;
    while (true) {
      // Running out of text before the closing quote fails, quoting from the opening quote onward.
      if (pos_ >= sql_.size()) fail(start);
      if (sql_[pos_] == quote) {
        // A doubled quote stands for one, so 'it''s' reads as it's; the other quote character is
        // plain text inside, so "it's" needs no doubling.
        if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == quote) {
          t.text += quote;
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      t.text += sql_[pos_++];
    }
  }

  void readNumber(Token& t) {
    const size_t start = pos_;
    auto digits = [&] {
      while (pos_ < sql_.size() && std::isdigit(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
    };
    digits();
    if (pos_ < sql_.size() && sql_[pos_] == '.') {
      ++pos_;
      digits();
    }
    // The exponent is taken only when a digit follows it, after an optional sign: "1e5" and "2E-3"
    // are one token each, but "1e" stops at "1" and "e" becomes a name.
    if (pos_ < sql_.size() && (sql_[pos_] == 'e' || sql_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < sql_.size() && (sql_[p] == '+' || sql_[p] == '-')) ++p;
      if (p < sql_.size() && std::isdigit(static_cast<unsigned char>(sql_[p]))) {
        pos_ = p;
        digits();
      }
    }
    t.kind = Token::Kind::Number;
    t.text = std::string(sql_.substr(start, pos_ - start));
  }

  void readSymbol(Token& t) {
    // Two-character operators are tried first so "<=" is one token, not "<" followed by "=".
    static constexpr std::string_view kTwo[] = {"<>", "<=", ">="};
    for (std::string_view s : kTwo) {
      if (sql_.substr(pos_, 2) == s) {
        t.kind = Token::Kind::Symbol;
        t.text = std::string(s);
        pos_ += 2;
        return;
      }
    }
    // '!' is listed for the table!column form; any character not in this set, such as '@', raises
    // 3075 quoting the text from it onward.
    static constexpr std::string_view kOne = "=<>+-*/\\&^(),.;!";
    if (kOne.find(sql_[pos_]) == std::string_view::npos) fail(pos_);
    t.kind = Token::Kind::Symbol;
    t.text = std::string(1, sql_[pos_]);
    ++pos_;
  }

  std::string_view sql_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view sql) { return Lexer(sql).run(); }

}  // namespace jet::sql
