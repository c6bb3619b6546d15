// Names of order files, as the web ordering system writes them on the order
// server and as they lie in the download folder afterwards.
//
// Layout, 1-based character positions:
//   1-6   sender number (salesperson or customer), six digits
//   8     sender kind: "0" a salesperson order file, any other digit a
//         customer order file
//   10-13 year, 14-15 month, 16-17 day
//   19-20 hour, 21-22 minute, 23-24 second
//   25-   "." and the extension ("rmt"; on the server also names ending "WEB")
// Positions 7, 9 and 18 are separators and are not read.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace intake {

struct OrderFileName {
  int32_t senderNumber = 0;  // the six digits as a plain number
  bool salesperson = false;
  QString year, month, day, hour, minute, second;

  // "MM-DD-YYYY"
  QString dateText() const;
  // "hh:mm:ss"
  QString timeText() const;
};

// The fields of `name` (UTF-8), or nothing when it is shorter than 24
// characters or has a non-digit where a number is read.
std::optional<OrderFileName> parseOrderFileName(std::string_view name);

// True when a name from a server listing can be used as a local file name
// inside the download folder: not empty, not "." or "..", and free of path
// separators ("/" and "\"), "..", ":" (a drive letter or a stream) and
// control characters.
bool isPlainFileName(std::string_view name);

// The download folder's name for a server file: a name ending in exactly
// "WEB" (upper case) ends in "rmt" instead; any other name is kept.
std::string localOrderName(std::string_view remoteName);

// `name` for a log line: control characters shown as "?".
QString printableName(std::string_view name);

}  // namespace intake
