#include "intake/sender_directory.h"

#include "core/field_format.h"

namespace intake {

std::optional<QString> SenderDirectory::firstName(const char* sql, const char* column,
                                                  int32_t number) {
  auto rs = db_.OpenRecordset(sql, jet::dao::Params{jet::Value::longInt(number)}, true);
  if (rs->Eof()) return std::nullopt;
  return QString::fromStdString(core::valueText(rs->Fields(column)));
}

std::optional<QString> SenderDirectory::salespersonName(int32_t number) {
  return firstName("Select s_desc From Salesman Where s_number = ?", "s_desc", number);
}

std::optional<QString> SenderDirectory::customerName(int32_t number) {
  return firstName("Select c_name From Customer Where c_number = ?", "c_name", number);
}

}  // namespace intake
