/*
 * Turns a field into text, refusing a null with error 94 that names the field.
 */
#include "core/required_text.h"

#include "core/field_format.h"
#include "jet/error.h"

namespace core {

std::string requiredText(const jet::Value& value, std::string_view field) {
  if (value.isNull()) {
    throw jet::Error(jet::err::kInvalidUseOfNull,
                     "Invalid use of Null (" + std::string(field) + ")");
  }
  return valueText(value);
}

}  // namespace core
