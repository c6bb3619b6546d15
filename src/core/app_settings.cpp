/*
 * Checks the hosting-login keys in a fixed order against the keys the installation file set, and
 * describes the first missing one.
 */
#include "core/app_settings.h"

#include "core/installation_settings.h"

namespace core {

std::string AppSettings::hostingLoginProblem() const {
  for (const char* key : {"siteDomain", "adminUser", "adminPassword"}) {
    if (installationKeys.contains(key)) continue;
    // An empty installationFile means no file was found, so the message names the expected file.
    const std::string where =
        installationFile.empty()
            ? std::string(kInstallationFile) + ", which is not in the working folder"
            : installationFile;
    return std::string("The web update upload needs the hosting-server setting \"") + key +
           "\" in " + where + ", and it is not set there. Add the line " + key +
           "=... to " + kInstallationFile + " and start the program again.";
  }
  return {};
}

}  // namespace core
