// Matching entry names against a listing's name pattern.
#pragma once

#include <string_view>

namespace platform {

// True when name matches pattern: "*" matches any run of characters
// (including none), "?" exactly one character (one UTF-8 sequence), and
// everything else itself, ASCII letters without regard to case, as on the
// Windows servers these patterns were written for.
bool matchesNamePattern(std::string_view name, std::string_view pattern);

// True when text holds "*" or "?", so it is a pattern rather than a name.
bool isNamePattern(std::string_view text);

}  // namespace platform
