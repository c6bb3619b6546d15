// The distributor's options: rows 1100 to 1128 of Options_Other in
// mervod.mdb (columns ID_Number, Option_Value).
#pragma once

#include <string>

#include "core/app_settings.h"
#include "jet/value.h"

namespace core {

// The order login as the rows set it while they are visited: row 1100 sets
// the host; row 1101 the user and password = passwordPrefix + user; row 1102
// the password. A later row overwrites an earlier one, so the stored order
// of 1101 and 1102 decides the password.
struct OptionLogin {
  std::string host;
  std::string user;
  std::string password;
  // The password is passwordPrefix + user (row 1101 came after any 1102).
  bool passwordFromPrefix = false;
};

// Sets every option field to its default: flags false, numbers 0, texts
// empty, every category slot enabled without a label.
void resetOptions(AppSettings& settings);

// Applies one Options_Other row. Rows outside 1100-1128 are ignored.
// Raises jet::Error 94 for a null value in rows 1100-1102 and 6 for a
// numeric value of 1113 or 1128 beyond 32 bits.
void applyOptionRow(AppSettings& settings, OptionLogin& login, int id, const jet::Value& value);

// Replaces the order login by the visited values (empty when the rows were
// absent) and forms distributorFolder. Raises InstallationError, naming
// bramlo.ini and passwordPrefix, when the password is formed with the prefix
// and bramlo.ini has none; the provisional login then stays.
void finishOptions(AppSettings& settings, const OptionLogin& login);

// resetOptions, then every row of Options_Other at settings.databasePath in
// stored order, then finishOptions. The database is opened read-only: the
// options are only read, and a write-mode open would also roll back a
// journal that another program's interrupted write left. Raises the
// engine's errors and those of applyOptionRow and finishOptions; on failure
// the provisional login stays in place.
void loadOptions(AppSettings& settings);

}  // namespace core
