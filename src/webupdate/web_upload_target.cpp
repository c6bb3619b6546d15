/*
 * Turns the loaded settings into the hosting-server login and remote file path for a web update
 * upload, or into a message for the user, and finds the local web update database in a server
 * folder. webUploadTarget runs its checks in a fixed order: the settings' own hosting-login
 * problem, then the three hosting keys, then the distributor folder and order user, then whether
 * the order user is usable as a folder name. The first failing check decides the message, and each
 * message ends with "Nothing was uploaded." findWebUpdateFile does not use the settings; it only
 * looks in a folder.
 */
#include "webupdate/web_upload_target.h"

#include <QDir>
#include <algorithm>

#include "core/installation_settings.h"

namespace webupdate {
namespace {

// Refuses a name that is empty or ".", or that holds ".." anywhere (so "a..b" fails too), a slash,
// a backslash, a byte below 0x20 or DEL. For example, "D0042" passes, while "D/7" and "x..y" fail.
bool isSafeFolderName(const std::string& name) {
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // The cast keeps bytes above 0x7F, which are negative as a signed char, from counting as
    // control characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

// Names the key and the installation file but never shows a value.
QString missingSetting(const char* key) {
  return QStringLiteral(
             "The hosting-server setting \"%1\" is missing or empty in %2 in the working folder. "
             "Add it there and start the program again. Nothing was uploaded.")
      .arg(QLatin1String(key), QLatin1String(core::kInstallationFile));
}

}  // namespace

std::variant<WebUploadTarget, QString> webUploadTarget(const core::AppSettings& settings) {
  // This runs first, so when the settings report a login problem, that text and the suffix are
  // returned before any key below is looked at.
  if (const std::string problem = settings.hostingLoginProblem(); !problem.empty()) {
    return QString::fromStdString(problem) + QStringLiteral(" Nothing was uploaded.");
  }
  // Present but empty: as good as missing for a login and a path.
  const std::pair<const char*, const std::string*> hosting[] = {
      {"siteDomain", &settings.siteDomain},
      {"adminUser", &settings.adminUser},
      {"adminPassword", &settings.adminPassword}};
  // Keys are checked in the listed order, so if siteDomain and adminPassword are both empty, only
  // siteDomain is named.
  for (const auto& [key, value] : hosting) {
    if (value->empty()) return missingSetting(key);
  }
  // distributorFolder is formed when the options are read; without it the
  // order-server user of option 1101 is not known.
  if (settings.distributorFolder.empty() || settings.orderUser.empty()) {
    return QStringLiteral(
        "Option 1101 (the order-server user name) is not set in mervod.mdb, so the distributor's "
        "folder on the hosting server is not known. Nothing was uploaded.");
  }
  // It is orderUser that is checked, because it is the part of distributorFolder that becomes a
  // folder name on the server.
  if (!isSafeFolderName(settings.orderUser)) {
    return QStringLiteral(
        "Option 1101 (the order-server user name) names the distributor's folder on the hosting "
        "server, so it must not be \".\" or hold \"/\", \"\\\", \"..\" or a control character. "
        "Correct it in mervod.mdb. Nothing was uploaded.");
  }
  // The file name is appended directly, so distributorFolder must already end in "/". For example,
  // "/sites/shop.test/database/D0042/" gives "/sites/shop.test/database/D0042/mervod_webU.mdb".
  return WebUploadTarget{settings.adminHost(), settings.adminUser, settings.adminPassword,
                         settings.distributorFolder + kWebUpdateFileName};
}

std::optional<QString> findWebUpdateFile(const std::string& serverPath) {
  const QDir folder(QString::fromStdString(serverPath));
  const QString wanted = QLatin1String(kWebUpdateFileName);
  // Name filters match without regard to case unless told otherwise.
  const QStringList found = folder.entryList({wanted}, QDir::Files);
  // No match gives nothing, and so does a folder that does not exist, since its listing is empty.
  if (found.isEmpty()) return std::nullopt;
  // If both "MERVOD_WEBU.MDB" and "mervod_webU.mdb" are present, the exact spelling is returned.
  // If only a case variant exists, that one is returned.
  return folder.filePath(found.contains(wanted) ? wanted : found.first());
}

}  // namespace webupdate
