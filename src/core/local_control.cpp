/*
 * Reads the first LocalControl row of the control database into the settings: the working folders,
 * the provisional order login, and the distributor database path built from the server folder.
 */
#include "core/local_control.h"

#include "core/field_format.h"
#include "core/folder_path.h"
#include "core/required_text.h"
#include "jet/dao.h"

namespace core {

void loadLocalControl(AppSettings& settings) {
  auto db = jet::dao::DBEngine::OpenDatabase(kLocalControlFile);
  auto rs = db->OpenRecordset("LocalControl");
  // An empty table fails here, before any setting has changed.
  if (rs->Eof()) throw jet::Error(3021, "No current record.");

  settings.serverPath = folderWithSeparator(requiredText(rs->Fields("server_path"), "server_path"));
  settings.downloadPath =
      folderWithSeparator(requiredText(rs->Fields("download_path"), "download_path"));
  settings.orderUser = trimBlanks(requiredText(rs->Fields("Security_String1"), "Security_String1"));
  // Needs passwordPrefix already loaded; with prefix "#" and user "abc" the password is "#abc".
  settings.orderPassword = settings.passwordPrefix.value_or("") + settings.orderUser;
  settings.orderHost = trimBlanks(requiredText(rs->Fields("URL"), "URL"));
  rs->Close();
  db->Close();
  // Set last, after both closes, so any earlier failure leaves databasePath as it was.
  settings.databasePath = settings.serverPath + "mervod.mdb";
}

}  // namespace core
