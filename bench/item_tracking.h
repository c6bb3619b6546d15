// The distributor's order-history table as the benchmarks generate it:
// Item_Tracking, 12 columns of mixed types (numbers, a date, currency, text,
// a Yes/No column), with an index on (C_Number, Invoice_Date) and one on
// Item_Number.
#pragma once

#include <cstdint>
#include <string>

#include "bench_support.h"
#include "jet/database.h"

namespace bench {

inline const char* const kItemTracking = "Item_Tracking";

// Creates the table, empty, with its two indexes.
inline void createItemTracking(jet::Database& db) {
  using jet::ColumnType;
  db.createTable(kItemTracking,
                 {column("Id", ColumnType::Long), column("C_Number", ColumnType::Long),
                  column("Invoice_Date", ColumnType::DateTime), column("Item_Number", ColumnType::Text, 20),
                  column("Description", ColumnType::Text, 60), column("Qty", ColumnType::Long),
                  column("Price", ColumnType::Currency), column("Cost", ColumnType::Double),
                  column("Invoice", ColumnType::Text, 20), column("Line", ColumnType::Integer),
                  column("Shipped", ColumnType::Boolean), column("Warehouse", ColumnType::Text, 10)});
  db.createIndex(kItemTracking, {"ByCustomerDate", {{"C_Number", false}, {"Invoice_Date", false}}});
  db.createIndex(kItemTracking, {"ByItem", {{"Item_Number", false}}});
}

// Prefix and number appended to it (GCC 12 at -O3 warns falsely of
// overlapping copies in `"prefix" + std::to_string(n)`).
inline std::string numbered(const char* prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

// Row i of the table: customers, dates and items spread so that neither
// index sees its keys in row order.
inline jet::Row itemTrackingRow(int i) {
  using jet::Value;
  return {Value::longInt(i + 1),
          Value::longInt(1000 + (i * 7919) % 40000),
          Value::dateTime({44000.0 + (i * 31) % 1500}),
          Value::text(numbered("IT", 100000 + (i * 104729) % 90000)),
          Value::text(numbered("Description of item ", i % 997)),
          Value::longInt(1 + i % 24),
          Value::currency({static_cast<int64_t>(i % 100000) * 100}),
          Value::dbl((i % 1000) * 1.5),
          Value::text(numbered("INV", i / 7)),
          Value::integer(static_cast<int16_t>(i % 30)),
          Value::boolean(i % 3 == 0),
          Value::text(numbered("W", i % 12))};
}

}  // namespace bench
