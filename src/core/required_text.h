// Reading a field whose value the program cannot do without.
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"

namespace core {

// The field's text. Raises jet::Error 94 "Invalid use of Null" for a null,
// naming the field, as the original conversion did.
std::string requiredText(const jet::Value& value, std::string_view field);

}  // namespace core
