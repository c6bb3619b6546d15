#include "platform/ftp/name_pattern.h"

#include <cctype>

namespace platform {
namespace {

// Length of the UTF-8 sequence starting at text[i] (1 for a stray byte).
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  std::size_t length = 1;
  while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

bool sameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

bool matchesNamePattern(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  // Where the last "*" was seen, and the name position it has absorbed up
  // to: on a mismatch the star takes one more character and matching
  // resumes after it.
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n += sequenceLength(name, n);
      ++p;
    } else if (p < pattern.size() && sameLetter(pattern[p], name[n])) {
      ++n;
      ++p;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      starName += sequenceLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool isNamePattern(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace platform
