// bramlo-db schema FILE [TABLE]: columns and indexes of one or every user
// table.
#include <ostream>

#include "command.h"
#include "jet/database.h"

namespace bramlo_db {
namespace {

int runSchema(const std::vector<std::string>& args, std::ostream& out);

const CommandRegistration registration({"schema", "FILE [TABLE]",
                                        "show the columns and indexes of one or every user table", runSchema});

// Text and Binary add their size, Numeric adds precision and scale, for example "Decimal (18, 4)";
// a value the switch does not handle falls through to "type N" with its number.
std::string typeName(const jet::ColumnDef& column) {
  using jet::ColumnType;
  switch (column.type) {
    case ColumnType::Boolean: return "Yes/No";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "Date/Time";
    case ColumnType::Binary: return "Binary (" + std::to_string(column.size) + ")";
    case ColumnType::Text: return "Text (" + std::to_string(column.size) + ")";
    case ColumnType::OLE: return "OLE";
    case ColumnType::Memo: return "Memo";
    case ColumnType::Guid: return "GUID";
    case ColumnType::Numeric:
      return "Decimal (" + std::to_string(column.precision) + ", " + std::to_string(column.scale) + ")";
  }
  return "type " + std::to_string(static_cast<int>(column.type));
}

void printTable(const jet::Table& table, std::ostream& out) {
  // A single row reads "(1 row)", any other count "(N rows)", including "(0 rows)".
  out << "table " << table.name() << " (" << table.rowCount() << (table.rowCount() == 1 ? " row)\n" : " rows)\n");
  for (const jet::ColumnDef& column : table.columns()) {
    out << "  column " << column.name << ": " << typeName(column);
    if (column.autoNumber) out << " autonumber";
    out << '\n';
  }
  for (const jet::IndexDef& index : table.indexes()) {
    // Flags print in a fixed order, then the columns, for example "(Name, Date desc)".
    out << "  index " << index.name << ':';
    if (index.primary) out << " primary";
    if (index.unique) out << " unique";
    if (index.ignoreNulls) out << " ignore-nulls";
    if (index.required) out << " required";
    if (index.foreign) out << " foreign";
    out << " (";
    for (size_t i = 0; i < index.columns.size(); ++i)
      out << (i ? ", " : "") << index.columns[i].column << (index.columns[i].descending ? " desc" : "");
    out << ")\n";
  }
}

int runSchema(const std::vector<std::string>& args, std::ostream& out) {
  // Takes one argument for every table, or two for a single named table.
  if (args.empty() || args.size() > 2) return usageError("schema");
  auto db = jet::Database::open(args[0], true);
  if (args.size() == 2) {
    printTable(db->table(args[1]), out);
    return 0;
  }
  // Every table in the order tableNames gives them.
  for (const std::string& name : db->tableNames()) printTable(db->table(name), out);
  return 0;
}

}  // namespace
}  // namespace bramlo_db
