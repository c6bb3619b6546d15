// Jet's LIKE: `*` any run of characters, `?` one character, `#` one digit,
// `[abc]` / `[a-z]` one of a set, `[!abc]` one not in it; `[*]` stands for
// the character itself. Letters match without regard to case.
#pragma once

#include <string_view>

namespace jet::sql {

// Whether UTF-8 `text` matches `pattern`. A `[` without its `]` raises
// error 93 (invalid pattern string).
bool likeMatch(std::string_view text, std::string_view pattern);

}  // namespace jet::sql
