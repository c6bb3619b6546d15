// Where an FTP session goes: the server address from the host text, and the
// URLs and absolute paths of remote files and folders on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FtpAddress {
  // A host name, an IPv4 address, or an IPv6 address in brackets.
  std::string hostName;
  int port = 21;

  // "name:port", as error texts show the server.
  std::string hostPort() const;
  // "ftp://name:port"; a remote path's URL is this followed by urlPath().
  std::string baseUrl() const;
};

// Reads "name", "name:port", "ftp://name[:port][/...]" (scheme in any case,
// surrounding blanks ignored, any path and any "user@" dropped). Nothing
// when there is no name, the port is not 1..65535, or the name holds a
// character that has no place in a host name, so the text cannot steer the
// URL built from it.
std::optional<FtpAddress> parseFtpAddress(std::string_view text);

// A remote path made absolute: an absolute path as given, a relative one
// under homeFolder (the folder the server puts the user in at login).
// Repeated slashes collapse; a trailing slash is dropped except for "/".
std::string absoluteRemotePath(std::string_view path, std::string_view homeFolder);

// True when the path can be sent inside an FTP command: no carriage
// return, line feed or NUL, which would end the command early and let the
// rest of the path be read as another command.
bool isSafeRemotePath(std::string_view path);

// The URL path of an absolute remote path, percent-encoded segment by
// segment, starting "/%2F" so that libcurl sends the path as absolute;
// with a trailing "/" when it names a folder.
// REQUIRES: absolutePath starts with "/".
std::string urlPath(std::string_view absolutePath, bool isFolder);

}  // namespace platform
