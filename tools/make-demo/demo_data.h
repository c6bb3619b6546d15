// The rows of the demo distributor database: a few hundred items and
// customers, their salespersons, vendors and history, options 1100 to 1128,
// with the nulls and odd values real data holds (missing sizes, empty and
// null web passwords, lower-case section letters, inactive and heading
// items, a salesperson without a name). The same seed gives the same rows.
#pragma once

#include <string>
#include <vector>

#include "jet/dao.h"

namespace demo {

struct DemoLogin {
  std::string orderHost;  // option 1100
  std::string orderUser;  // option 1101; the password is the prefix + this
};

// A customer that sent, or is named in, a demo order file.
struct DemoCustomer {
  int number = 0;
  int salesperson = 0;
};

// Fills every table of an empty mervod.mdb; returns the active customers.
std::vector<DemoCustomer> fillDistributor(jet::dao::Database& db, const DemoLogin& login);

// Appends one row: values[i] goes to columns[i].
void appendRow(jet::dao::Recordset& table, const std::vector<std::string>& columns,
               const std::vector<jet::Value>& values);

}  // namespace demo
