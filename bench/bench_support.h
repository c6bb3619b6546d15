// Small pieces the benchmark programs share: wall-clock timing, a step
// measured in a child process, and column definitions for the tables they
// generate.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "jet/database.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Measured {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;
};

// Runs `work` in a child process, so that its peak memory and CPU time are
// its own; wall time above CPU time is time spent waiting (mostly for the
// disk). Exits when the work fails.
inline Measured measure(const std::function<void()>& work) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  Measured m;
  m.wall = seconds(start);
  m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peakKb = usage.ru_maxrss;
  return m;
}

inline jet::ColumnDef column(const char* name, jet::ColumnType type, uint16_t size = 0) {
  jet::ColumnDef c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

}  // namespace bench
