/*
 * Looks up sender names with one parameterised query per table. Each number's answer, found or
 * not, is kept in that table's map, so a repeated number never queries again.
 */
#include "intake/sender_directory.h"

#include "core/field_format.h"

namespace intake {

std::optional<QString> SenderDirectory::firstName(Names& known, const char* sql,
                                                  const char* column, int32_t number) {
  if (const auto it = known.find(number); it != known.end()) return it->second;
  auto rs = db_.OpenRecordset(sql, jet::dao::Params{jet::Value::longInt(number)}, true);
  std::optional<QString> name;
  // Only the first row is read; a number with no row gives nothing.
  if (!rs->Eof()) name = QString::fromStdString(core::valueText(rs->Fields(column)));
  // A missing name is cached too, so an unknown number is also looked up only once.
  known.emplace(number, name);
  return name;
}

std::optional<QString> SenderDirectory::salespersonName(int32_t number) {
  return firstName(salespersons_, "Select s_desc From Salesman Where s_number = ?", "s_desc", number);
}

std::optional<QString> SenderDirectory::customerName(int32_t number) {
  return firstName(customers_, "Select c_name From Customer Where c_number = ?", "c_name", number);
}

}  // namespace intake
