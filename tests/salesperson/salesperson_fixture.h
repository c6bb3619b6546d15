// A server folder for salesperson builds, made through our engine: a small
// distributor database mervod.mdb with every table the build reads, and a
// working file mervod_update99.mdb with every table it fills (holding rows
// an earlier build could have left). The folder's name holds an apostrophe,
// so every statement naming the working file must quote it.
//
// Salesperson numbers are 10, 20 and 30, so list positions (1, 2, 3) and
// numbers differ; customers carry the positions in c_salesman, and one
// carries 20 to catch a build that selects by number.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "jet/format.h"
#include "readback.h"
#include "support/temp_folder.h"

namespace salesperson::testing {

struct FixtureCustomer {
  int number;
  int salesman;
  bool inactive;
};

// What a build was asked for, to work out what the finished file must hold.
struct Demand {
  int position = 0;
  bool includeAllHistory = false;
  bool loadReceivables = false;
  std::string since = "2024-01-15";  // ISO, compared with exported dates
};

class SalespersonFolder {
 public:
  explicit SalespersonFolder(jet::Format format);

  // Ends with "/".
  const std::string& serverPath() const { return serverPath_; }
  std::string source() const { return serverPath_ + "mervod.mdb"; }
  std::string workFile() const { return serverPath_ + "mervod_update99.mdb"; }
  std::string file(const std::string& name) const { return serverPath_ + name; }

  static const std::vector<FixtureCustomer>& customers();

  // A working file without `missingTable`.
  void writeWorkFile(const std::string& missingTable = {});
  // A second source Customer row with c_number 101.
  void addDuplicateCustomer();
  // Salespersons numbered 40 on, until the list has `entries` entries.
  void addSalespersons(int entries);

  // Requires every table of `file` to hold what the statements demand,
  // read by mdbtools, mdb-reader and our engine alike, and the file to pass
  // the engine's consistency check.
  void expectBuilt(const std::string& file, const Demand& demand) const;

 private:
  void writeDistributor(jet::Format format);

  jet::Format format_;
  testsupport::TempFolder root_;
  std::string serverPath_;
};

std::string readBytes(const std::string& path);

}  // namespace salesperson::testing
