// Who sent an order: salesperson and customer names looked up in the
// distributor database. The numbers come from order file names and order
// headers, so they are always bound as parameters.
//
// Each number is looked up once per directory: a directory lives for one
// listing or one report pass, which reads the database as it is at that
// moment, and the same customers come back order after order.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "jet/dao.h"

namespace intake {

class SenderDirectory {
 public:
  // REQUIRES: `db` is open and holds the tables Salesman (s_number, s_desc)
  // and Customer (c_number, c_name).
  explicit SenderDirectory(jet::dao::Database& db) : db_(db) {}

  // s_desc of the first Salesman row with that s_number; nothing when there
  // is none. A null name is empty text. Query errors raise jet::Error.
  std::optional<QString> salespersonName(int32_t number);
  // c_name of the first Customer row with that c_number, likewise.
  std::optional<QString> customerName(int32_t number);

 private:
  using Names = std::unordered_map<int32_t, std::optional<QString>>;
  std::optional<QString> firstName(Names& known, const char* sql, const char* column, int32_t number);

  jet::dao::Database& db_;
  Names salespersons_;
  Names customers_;
};

}  // namespace intake
