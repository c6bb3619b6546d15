// Small pieces the benchmark programs share: wall-clock timing and column
// definitions for the tables they generate.
#pragma once

#include <chrono>
#include <cstdint>

#include "jet/database.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

inline jet::ColumnDef column(const char* name, jet::ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

}  // namespace bench
