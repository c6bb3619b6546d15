// The local control database: the folders the program works in.
#pragma once

#include "core/app_settings.h"

namespace core {

// The control database's file name; it lies in the working folder.
inline constexpr const char* kLocalControlFile = "mvctl_web.mdb";

// Opens mvctl_web.mdb in the working folder and reads the first row of
// LocalControl: sets serverPath, downloadPath (see folderWithSeparator),
// databasePath = serverPath + "mervod.mdb", and the provisional order login
// (orderUser = trimmed Security_String1, orderPassword = passwordPrefix +
// that, orderHost = trimmed URL).
// REQUIRES: the installation settings are loaded. Without a passwordPrefix
// the provisional password is the user name alone; it is used only when the
// options cannot be read.
// Raises jet::Error: the engine's error for a missing file or table, 3021 for
// an empty table, 94 for a null in any of the four columns. Fields set before
// the failure keep their values.
void loadLocalControl(AppSettings& settings);

}  // namespace core
