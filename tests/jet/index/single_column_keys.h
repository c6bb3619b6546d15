// Index keys of one ascending column, and the page numbers B-tree tests use
// for the tree's root and its owning TDEF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/index/index_key.h"

namespace jet::testing {

constexpr uint32_t kRoot = 1;
constexpr uint32_t kTdef = 2;

inline std::vector<uint8_t> textKey(Format format, const std::string& text) {
  const KeyColumnSpec spec{ColumnType::Text, false};
  const Value value = Value::text(text);
  return encodeIndexKey(format, std::span(&spec, 1), std::span(&value, 1));
}

}  // namespace jet::testing
