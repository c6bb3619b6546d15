// One entry of a remote folder listing.
#pragma once

#include <string>

namespace platform {

struct FtpEntry {
  bool isFolder = false;
  // Bytes; floating point because the callers format it and sum it as a
  // number. 0 for folders and when the listing gives no size.
  double size = 0;
  // Modification time as the server reports it (its own clock), written
  // "YYYY-MM-DD HH:MM", or "YYYY-MM-DD" when the listing gives no time of
  // day; empty when the listing gives no date at all.
  std::string dateText;
  // Name without its folder.
  std::string name;

  friend bool operator==(const FtpEntry&, const FtpEntry&) = default;
};

}  // namespace platform
