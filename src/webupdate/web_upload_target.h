// What a web update upload sends and where: the local database, and the
// hosting-server login and remote path taken from the settings. This is the
// one place the uploads read the hosting settings of bramlo.ini and option
// 1101.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <variant>

#include "core/app_settings.h"

namespace webupdate {

inline constexpr const char* kWebUpdateFileName = "mervod_webU.mdb";

struct WebUploadTarget {
  std::string host;        // adminHost
  std::string user;        // adminUser
  std::string password;    // adminPassword
  std::string remoteFile;  // distributorFolder + "mervod_webU.mdb"
};

// The login and remote path, or a message for the user naming the setting
// that is missing or unsafe (never showing a value of the hosting login).
// Option 1101 becomes a folder name in the remote path, so a value that is
// empty or ".", or holds "/", "\", ".." or a control character, is refused.
std::variant<WebUploadTarget, QString> webUploadTarget(const core::AppSettings& settings);

// The full path of the web update database in the server folder: the file
// whose name equals "mervod_webU.mdb" without regard to letter case, that
// exact spelling preferred. Nothing when there is none.
std::optional<QString> findWebUpdateFile(const std::string& serverPath);

}  // namespace webupdate
