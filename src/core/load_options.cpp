/*
 * Resets the options, passes each Options_Other row with a numeric ID_Number to applyOptionRow,
 * then lets finishOptions settle the login from every row seen.
 */
#include "core/options.h"
#include "jet/dao.h"

namespace core {

void loadOptions(AppSettings& s) {
  resetOptions(s);
  auto db = jet::dao::DBEngine::OpenDatabase(s.databasePath, true);
  auto rs = db->OpenRecordset("Options_Other");
  OptionLogin login;
  for (; !rs->Eof(); rs->MoveNext()) {
    const jet::Value& id = rs->Fields("ID_Number");
    if (!id.isNumeric()) continue;
    const double number = id.toDouble();
    // The cast truncates, so an ID such as 1100.7 within range is applied as row 1100.
    if (number < 1100 || number > 1128) continue;
    applyOptionRow(s, login, static_cast<int>(number), rs->Fields("Option_Value"));
  }
  rs->Close();
  db->Close();
  finishOptions(s, login);
}

}  // namespace core
