// The rows each copy statement of a build read and wrote. Execute drops a
// row refused for a key violation and carries on, as Jet does; a build
// must not then end with a bare success, so it records every copy here and
// adds the report to its final message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet::dao {
class Database;
}

namespace builders {

class CopyTally {
 public:
  // Records the last Execute on `db` as a copy into `table`.
  void add(const std::string& table, const jet::dao::Database& db);
  void add(const std::string& table, int64_t written, int64_t dropped, const std::string& reason);

  // Rows written into `table` by the copies recorded so far.
  int64_t written(const std::string& table) const;
  int64_t dropped() const;
  // Empty when no row was dropped; otherwise a line per table that lost
  // rows, "2 of 250 rows were not copied into Customer: <reason of the
  // first>", the lines separated by "\r\n".
  std::string report() const;

 private:
  struct Copy {
    std::string table;
    int64_t written = 0;
    int64_t dropped = 0;
    std::string reason;
  };
  Copy& entry(const std::string& table);

  std::vector<Copy> copies_;  // one per table, in the order first copied
};

}  // namespace builders
