// Column definitions for tests that create tables.
#pragma once

#include <cstdint>
#include <string>

#include "jet/database.h"

namespace testing_support {

inline jet::ColumnDef columnDef(const std::string& name, jet::ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

}  // namespace testing_support
