// A server folder for the customer-file tests, made through our engine in a
// temporary folder: a distributor database mervod.mdb with the tables the
// customer builder and the setup files read, and an empty custUpdate.mdb
// with the six tables the builder fills.
#pragma once

#include <string>
#include <vector>

#include "jet/dao.h"
#include "support/temp_folder.h"

namespace customertest {

// One inventory row; the columns the tests do not care about get fixed
// values.
struct Item {
  int number = 0;
  jet::Value upc;
  jet::Value caseUpc;
  jet::Value retailUpc;
  jet::Value category;
  std::string description;
  bool web = true;
  bool inactive = false;
  bool heading = false;
  bool breakable = false;
};

struct Alias {
  int item = 0;
  jet::Value upc;
  int status = 3;
};

// The whole content of a file; empty when it cannot be read.
std::string bytesOf(const std::string& path);

class ServerFolder {
 public:
  explicit ServerFolder(jet::Format format = jet::Format::Jet4);

  // Ends in "/".
  std::string path() const { return dir_.path().string() + "/"; }
  std::string file(const std::string& name) const { return path() + name; }
  jet::Format format() const { return format_; }

  // mervod.mdb with empty tables.
  void createDistributor();
  // custUpdate.mdb with its six empty tables.
  void createCustomerUpdate();

  void addItems(const std::vector<Item>& items);
  void addAliases(const std::vector<Alias>& aliases);
  // Runs one statement on mervod.mdb.
  void execute(const std::string& sql, const jet::dao::Params& params = {});
  void executeOnUpdate(const std::string& sql, const jet::dao::Params& params = {});

 private:
  testsupport::TempFolder dir_;
  jet::Format format_;
};

}  // namespace customertest
