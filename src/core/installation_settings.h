// Installation settings that neither database holds: the hosting site's
// domain and login, and the order-server password prefix. They come from
// bramlo.ini (Qt's INI format, keys in the [General] section) in the working
// folder, so no password is built into the program:
//
//   siteDomain=shop.example.com
//   adminUser=webadmin
//   adminPassword=...
//   passwordPrefix=x
#pragma once

#include <stdexcept>
#include <string>

#include "core/app_settings.h"

namespace core {

inline constexpr const char* kInstallationFile = "bramlo.ini";

// A missing or unreadable installation file, or a missing key. The text names
// the file and, where one is at fault, the key; it never contains a value.
class InstallationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads siteDomain, adminUser, adminPassword and passwordPrefix from
// bramlo.ini in the working folder. Every key must be present (an empty value
// is allowed). Raises InstallationError.
void loadInstallationSettings(AppSettings& settings);

// True when bramlo.ini exists and users other than its owner may read it
// (it holds the hosting-server password).
bool installationFileReadableByOthers();

}  // namespace core
