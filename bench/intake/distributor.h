// The distributor database the intake benchmarks look senders up in:
// Salesman and Customer with unique indexes on their numbers, as the live
// database has them, and generated names.
#pragma once

#include <string>

#include "jet/dao.h"

namespace bench {

inline void makeDistributor(const std::string& path, jet::Format format, int salespersons,
                            int customers) {
  using jet::Value;
  auto db = jet::dao::DBEngine::CreateDatabase(path, format);
  db->Execute("CREATE TABLE Salesman (s_number LONG, s_desc TEXT(50))");
  db->Execute("CREATE UNIQUE INDEX s_number ON Salesman (s_number)");
  db->Execute("CREATE TABLE Customer (c_number LONG, c_name TEXT(50))");
  db->Execute("CREATE UNIQUE INDEX c_number ON Customer (c_number)");
  for (int s = 1; s <= salespersons; ++s) {
    db->Execute("INSERT INTO Salesman VALUES (?, ?)",
                {Value::longInt(s), Value::text("SALESPERSON " + std::to_string(s))});
  }
  for (int c = 1; c <= customers; ++c) {
    db->Execute("INSERT INTO Customer VALUES (?, ?)",
                {Value::longInt(c), Value::text("CUSTOMER NUMBER " + std::to_string(c))});
  }
  db->Close();
}

}  // namespace bench
