/*
 * Turns the user's host text into an FtpAddress, and turns remote paths into the absolute paths
 * and URL paths that FTP requests use. parseFtpAddress trims the text, then drops the scheme, any
 * path and any "user@". It then splits either a bracketed IPv6 literal or a plain name from an
 * optional port, which parsePort range-checks. absoluteRemotePath joins relative paths to the home
 * folder and normalises slashes, and urlPath percent-encodes each segment behind "/%2F".
 */
#include "platform/ftp/ftp_address.h"

#include <cctype>

namespace platform {
namespace {

bool isHostNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool isIpv6Char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::optional<int> parsePort(std::string_view digits) {
  // Capping at five digits keeps the int from overflowing. The range check then rejects "0" and
  // "65536".
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void appendPercentEncoded(std::string& out, std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : segment) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // Each byte outside the unreserved set becomes "%" plus two upper-case hex digits, so a
      // space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

}  // namespace

std::string FtpAddress::hostPort() const { return hostName + ":" + std::to_string(port); }

std::string FtpAddress::baseUrl() const { return "ftp://" + hostPort(); }

std::optional<FtpAddress> parseFtpAddress(std::string_view text) {
  text = trimmed(text);
  if (startsWithNoCase(text, "ftp://")) text.remove_prefix(6);
  // The path is cut off before searching for "@", so an "@" in the path is ignored. rfind keeps
  // only what follows the last "@", so "a@b@host" gives "host".
  text = text.substr(0, text.find('/'));
  if (auto at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);

  FtpAddress address;
  std::string_view portText;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    // close == 1 is the empty literal "[]".
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    for (char c : text.substr(1, close - 1)) {
      if (!isIpv6Char(c)) return std::nullopt;
    }
    // The brackets stay in hostName, so hostPort() gives "[::1]:21".
    address.hostName = std::string(text.substr(0, close + 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    // An unbracketed "::1" leaves an empty name and is rejected. "a:b:c" sends "b:c" to parsePort,
    // which fails.
    auto colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (name.empty()) return std::nullopt;
    for (char c : name) {
      if (!isHostNameChar(c)) return std::nullopt;
    }
    address.hostName = std::string(name);
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      if (portText.empty()) return std::nullopt;
    }
  }
  if (!portText.empty()) {
    auto port = parsePort(portText);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

std::string absoluteRemotePath(std::string_view path, std::string_view homeFolder) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    // A relative "x/y" under home "/pub" becomes "/pub//x/y" before the slashes collapse. An empty
    // path yields the home folder.
    joined = std::string(homeFolder.empty() ? "/" : homeFolder);
    joined += '/';
  }
  joined += path;
  if (joined.front() != '/') joined.insert(joined.begin(), '/');

  std::string result;
  for (char c : joined) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

bool isSafeRemotePath(std::string_view path) {
  // The explicit length of 3 puts the NUL into the set; a plain literal would end at it.
  return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string urlPath(std::string_view absolutePath, bool isFolder) {
  std::string url = "/%2F";
  std::string_view rest = absolutePath.substr(1);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    appendPercentEncoded(url, rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    url += '/';
    rest.remove_prefix(slash + 1);
  }
  // "/a b/c" gives "/%2Fa%20b/c", plus "/" for a folder. The root stays "/%2F".
  if (isFolder && url.back() != '/' && url != "/%2F") url += '/';
  return url;
}

}  // namespace platform
