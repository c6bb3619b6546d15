/*
 * Turns the compact "name:type, ..." column text into DAO field and table definitions, column name
 * lists and shortened layouts. Every public function re-parses the text on each call, and none
 * caches the result.
 */
#include "table_layout.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace demo {

namespace {

struct Column {
  std::string name;
  std::string type;
};

// Strips only spaces. Text made of nothing but spaces, or empty text, becomes an empty string.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Splits on commas. Empty text gives no columns, and a trailing comma adds none. Any item without
// a colon, such as an empty one from ", ,", throws.
std::vector<Column> parse(const std::string& columns) {
  std::vector<Column> out;
  std::stringstream in(columns);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) throw std::invalid_argument("column without a type: " + item);
    out.push_back({trim(item.substr(0, colon)), trim(item.substr(colon + 1))});
  }
  return out;
}

// Text types take their size from the digits after "text(". For "text(40)", stoi stops at ")" and
// gives 40. Other type names must match a table entry exactly, including case.
jet::dao::Field field(const Column& c) {
  using namespace jet::dao;
  Field f;
  f.Name = c.name;
  // Set on every field so that empty strings can be stored as well as nulls.
  f.AllowZeroLength = true;
  if (c.type.rfind("text(", 0) == 0) {
    f.Type = dbText;
    f.Size = std::stoi(c.type.substr(5));
    return f;
  }
  static const std::pair<const char*, int> kTypes[] = {
      {"long", dbLong},         {"short", dbInteger}, {"byte", dbByte}, {"double", dbDouble},
      {"currency", dbCurrency}, {"date", dbDate},     {"bit", dbBoolean}, {"memo", dbMemo}};
  for (const auto& [name, type] : kTypes) {
    if (c.type == name) {
      f.Type = type;
      return f;
    }
  }
  throw std::invalid_argument("unknown column type: " + c.type);
}

}  // namespace

jet::dao::TableDef tableDef(const TableLayout& layout) {
  jet::dao::TableDef def(layout.name);
  for (const Column& c : parse(layout.columns)) def.Fields.push_back(field(c));
  return def;
}

std::vector<std::string> columnNames(const TableLayout& layout) {
  std::vector<std::string> names;
  for (const Column& c : parse(layout.columns)) names.push_back(c.name);
  return names;
}

// Rebuilds the column text from the parsed pairs, so the result uses ", " separators and trimmed
// names.
TableLayout columnsBefore(const TableLayout& layout, const std::string& stopColumn) {
  TableLayout cut{layout.name, {}};
  for (const Column& c : parse(layout.columns)) {
    if (c.name == stopColumn) break;
    if (!cut.columns.empty()) cut.columns += ", ";
    cut.columns += c.name + ":" + c.type;
  }
  return cut;
}

// Any file already at the path is deleted first. Tables are added in list order.
std::shared_ptr<jet::dao::Database> createDatabase(const std::string& path, jet::Format format,
                                                   const std::vector<TableLayout>& tables) {
  std::filesystem::remove(path);
  auto db = jet::dao::DBEngine::CreateDatabase(path, format);
  for (const TableLayout& t : tables) db->AppendTableDef(tableDef(t));
  return db;
}

}  // namespace demo
