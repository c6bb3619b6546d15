// Installation settings that neither database holds: the hosting site's
// domain and login, and the order-server password prefix. They come from
// bramlo.ini in the working folder, so no password is built into the
// program.
//
// Format, one setting per line:
//   siteDomain=shop.example.com
//   adminUser=webadmin
//   adminPassword=pa;ss\w "rd
//   passwordPrefix=#
// The key is the text before the first "=" (blanks around it ignored); the
// value is everything after that "=" up to the line end, exactly as written:
// blanks, quotes, backslashes, ";" and "#" are part of it. Lines end in LF or
// CR LF. Blank lines, lines whose first non-blank character is ";" or "#",
// and a "[General]" line (files written for the older reader) are skipped.
// Any other line, a key other than the four, or a key set twice is an error
// that names the line. Every key may be left out; the work that needs one
// says so (see AppSettings).
#pragma once

#include <stdexcept>
#include <string>

#include "core/app_settings.h"

namespace core {

inline constexpr const char* kInstallationFile = "bramlo.ini";

// An installation file that cannot be read or holds a line that is not a
// setting, or a setting that is missing where it is needed. The text names
// the file and the line or key at fault; it never contains a value.
class InstallationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads bramlo.ini from the working folder into `settings`: the keys it sets,
// installationFile and installationKeys. No bramlo.ini at all sets nothing.
// Raises InstallationError for a file that cannot be read or a bad line.
void loadInstallationSettings(AppSettings& settings);

// True when bramlo.ini exists and users other than its owner (its group or
// everyone) may read it; it holds the hosting-server password.
bool installationFileReadableByOthers();

}  // namespace core
