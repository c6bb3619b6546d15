/*
 * Matches text against a Jet LIKE pattern. Both are decoded to code points, and the pattern is
 * compiled into one Element per character or bracket set. A greedy loop then walks the two,
 * backtracking to the last `*` seen.
 */
#include "jet/sql/like.h"

#include <vector>

#include "jet/error.h"

namespace jet::sql {

namespace {

std::u32string decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte; a stray continuation byte, or a sequence cut
    // short by the end, is taken as one character holding that byte's value.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    // The lead byte keeps its low 7-len bits: "é" (C3 A9) gives (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
    char32_t cp = len == 1 ? c : (c & (0x7F >> len));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Lower case for ASCII and Latin-1 letters, the letters of the code pages
// Jet files use; locale-independent on purpose.
char32_t fold(char32_t c) {
  // Latin-1 capitals sit 32 below their lower case, so 0xC9 folds to 0xE9; 0xD7 is skipped because
  // it is no letter.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

struct Element {
  enum class Kind { Literal, Any, One, Digit, Set } kind;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t c) const {
    switch (kind) {
      case Kind::Literal: return fold(c) == fold(ch);
      case Kind::One: return true;
      case Kind::Digit: return c >= '0' && c <= '9';
      case Kind::Set: {
        bool in = false;
        for (auto [lo, hi] : ranges) {
          // A range matches when either the folded or the raw character falls in it, so [a-z]
          // matches 'Q' and [A-Z] matches 'q'.
          if ((fold(c) >= fold(lo) && fold(c) <= fold(hi)) || (c >= lo && c <= hi)) in = true;
        }
        return in != negated;
      }
      // `*` is never matched here; likeMatch treats it as its backtrack point.
      case Kind::Any: return false;
    }
    return false;
  }
};

std::vector<Element> compile(const std::u32string& p) {
  std::vector<Element> out;
  for (size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == '*') out.push_back(Element{Element::Kind::Any, 0, false, {}});
    else if (c == '?') out.push_back(Element{Element::Kind::One, 0, false, {}});
    else if (c == '#') out.push_back(Element{Element::Kind::Digit, 0, false, {}});
    else if (c == '[') {
      size_t close = p.find(U']', i + 1);
      if (close == std::u32string::npos) throw Error(93, "Invalid pattern string.");
      Element e{Element::Kind::Set, 0, false, {}};
      size_t k = i + 1;
      // '!' negates only when more follows it inside the brackets, so "[!]" is a set holding '!'
      // itself.
      if (k < close && p[k] == '!' && close > k + 1) {
        e.negated = true;
        ++k;
      }
      for (; k < close; ++k) {
        // A range is made only when a character follows the '-' before ']'; in "[a-]" both 'a' and
        // '-' become single members.
        if (k + 2 < close && p[k + 1] == '-') {
          e.ranges.emplace_back(p[k], p[k + 2]);
          k += 2;
        } else {
          e.ranges.emplace_back(p[k], p[k]);
        }
      }
      out.push_back(std::move(e));
      i = close;
    } else {
      Element e{Element::Kind::Literal, 0, false, {}};
      e.ch = c;
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace

bool likeMatch(std::string_view text, std::string_view pattern) {
  const std::u32string t = decode(text);
  const std::vector<Element> p = compile(decode(pattern));
  // Greedy match with one backtrack point: the last `*` seen.
  size_t ti = 0;
  size_t pi = 0;
  size_t starP = std::string::npos;
  size_t starT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi].kind == Element::Kind::Any) {
      starP = pi++;
      starT = ti;
    } else if (pi < p.size() && p[pi].matches(t[ti])) {
      ++pi;
      ++ti;
    } else if (starP != std::string::npos) {
      // On a mismatch after a `*`, that star takes one more text character and matching resumes
      // just after it: "*ab" against "aab" fails at the second 'a', then succeeds starting from
      // position 1.
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == Element::Kind::Any) ++pi;
  // Stars left at the end of the pattern match the empty rest, so "abc" matches "abc*", and empty
  // text matches only a pattern made of stars.
  return pi == p.size();
}

}  // namespace jet::sql
