// What the self-update needs to know about the system it runs on: the
// installer's file name in the server folder, the standard destination the
// installer unpacks to, and how folder names compare there.
#pragma once

#include <QString>

namespace selfupdate {

struct UpdatePlatform {
  // The self-extracting installer of the latest release, in the server folder.
  QString installerName;
  // The folder a standard installation runs from.
  QString standardDestination;
  // Windows folder names ignore case; Linux ones do not.
  Qt::CaseSensitivity folderCase;
};

// latestVersionWeb.exe unpacking to C:\MERVOD_WEB.
const UpdatePlatform& windowsPlatform();
// latestVersionWeb.run, a self-extracting shell archive, unpacking to
// /opt/mervod_web, the place for an add-on package that is not part of the
// distribution.
const UpdatePlatform& linuxPlatform();
// The one of the two this program was built for.
const UpdatePlatform& thisPlatform();

// Whether `workingFolder` (native separators) is the standard destination.
bool isStandardDestination(const QString& workingFolder, const UpdatePlatform& platform);

// The process's current folder with native separators: the folder the
// installer has to unpack to.
QString workingFolder();

}  // namespace selfupdate
