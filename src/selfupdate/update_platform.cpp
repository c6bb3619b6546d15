/*
 * Holds the two fixed platform records as function-local statics, created on first use and
 * returned by reference, so LatestVersion and the dialog may keep references to them. thisPlatform
 * picks one at compile time.
 */
#include "selfupdate/update_platform.h"

#include <QDir>

namespace selfupdate {

const UpdatePlatform& windowsPlatform() {
  static const UpdatePlatform platform{QStringLiteral("latestVersionWeb.exe"),
                                       QStringLiteral("C:\\MERVOD_WEB"), Qt::CaseInsensitive};
  return platform;
}

const UpdatePlatform& linuxPlatform() {
  static const UpdatePlatform platform{QStringLiteral("latestVersionWeb.run"),
                                       QStringLiteral("/opt/mervod_web"), Qt::CaseSensitive};
  return platform;
}

const UpdatePlatform& thisPlatform() {
#ifdef _WIN32
  return windowsPlatform();
#else
  return linuxPlatform();
#endif
}

bool isStandardDestination(const QString& workingFolder, const UpdatePlatform& platform) {
  // A whole-string comparison, so on Windows "c:\mervod_web" matches but a trailing separator
  // would not.
  return workingFolder.compare(platform.standardDestination, platform.folderCase) == 0;
}

QString workingFolder() { return QDir::toNativeSeparators(QDir::currentPath()); }

}  // namespace selfupdate
