// Reading the lines of a folder listing into entries.
//
// Servers answer LIST with free-form text, in practice one of two layouts:
//   Unix "ls -l":  "-rw-r--r--   1 owner group   1234 Dec 15 03:00 name"
//                  (the group column may be missing; a date older than six
//                  months shows the year, "Dec 15  2024", in place of the time)
//   DOS/IIS:       "12-15-25  03:00AM             1234 name"
//                  "12-15-25  03:00AM       <DIR>          name"
// MLSD lines are "fact=value;...; name" with type, size and modify facts
// (modify is "YYYYMMDDHHMMSS", UTC).
//
// Each parser gives nothing for a line that is not an entry: blank lines,
// "total 12", the folder itself ("." or MLSD type=cdir) and its parent (".."
// or type=pdir), and anything it cannot read. A trailing carriage return is
// ignored.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ftp/ftp_entry.h"

namespace platform {

struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// `today` dates Unix lines that give no year: the latest such date that is
// not after today (a day of slack allows for the server's time zone).
std::optional<FtpEntry> parseListLine(std::string_view line, const CalendarDate& today);

std::optional<FtpEntry> parseMlsdLine(std::string_view line);

}  // namespace platform
