// Table layouts written compactly, "name:type, name:type, ...", so the demo
// databases' schemas read like a data dictionary. Types: long, short, byte,
// double, currency, date, bit (Yes/No), memo, text(n).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/dao.h"

namespace demo {

struct TableLayout {
  std::string name;
  std::string columns;
};

// The table definition for `layout`; throws std::invalid_argument for an
// unknown type.
jet::dao::TableDef tableDef(const TableLayout& layout);

// The layout's column names, in order.
std::vector<std::string> columnNames(const TableLayout& layout);

// The same table with only the columns before `stopColumn`.
TableLayout columnsBefore(const TableLayout& layout, const std::string& stopColumn);

// A new database at `path` (a file there is replaced) holding `tables`.
std::shared_ptr<jet::dao::Database> createDatabase(const std::string& path, jet::Format format,
                                                   const std::vector<TableLayout>& tables);

}  // namespace demo
