/*
 * Parses the installation file in the working folder line by line into AppSettings, leaving alone
 * any setting the file omits. Once every line has passed, it records the file's absolute path and
 * the keys it set. A malformed line, an unknown key or a repeated key raises InstallationError
 * naming the line. installationFileReadableByOthers separately reports whether group or others may
 * read the file.
 */
#include "core/installation_settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace core {

namespace {

namespace fs = std::filesystem;

constexpr const char* kBlanks = " \t";

std::string lineError(size_t line, const std::string& what) {
  return std::string(kInstallationFile) + " line " + std::to_string(line) + ": " + what;
}

// The setting a key names, or nullptr for an unknown key.
std::string* settingFor(AppSettings& settings, const std::string& key) {
  if (key == "siteDomain") return &settings.siteDomain;
  if (key == "adminUser") return &settings.adminUser;
  if (key == "adminPassword") return &settings.adminPassword;
  return nullptr;
}

}  // namespace

void loadInstallationSettings(AppSettings& settings) {
  const fs::path path = fs::absolute(kInstallationFile);
  std::error_code ec;
  // A missing file is no error: the settings, installationFile and installationKeys stay as they
  // were.
  if (!fs::exists(path, ec)) return;
  const std::string name = kInstallationFile;
  if (!fs::is_regular_file(path, ec)) throw InstallationError(name + " is not a file.");
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    throw InstallationError(name + " cannot be read (" + std::strerror(errno) + ").");
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw InstallationError(name + " cannot be read.");

  std::map<std::string, size_t> seenOnLine;
  // The byte order mark is removed before splitting, so the first key is not rejected as unknown.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a UTF-8 byte order mark
  std::istringstream lines(text);
  std::string line;
  for (size_t number = 1; std::getline(lines, line); ++number) {
    // Drops the carriage return of Windows line endings.
    if (line.ends_with('\r')) line.pop_back();
    const size_t first = line.find_first_not_of(kBlanks);
    // Blank lines, ';' and '#' comment lines and the section header are skipped.
    if (first == std::string::npos || line[first] == ';' || line[first] == '#' ||
        line.substr(first) == "[General]") {
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) throw InstallationError(lineError(number, "not a setting (no \"=\")."));
    std::string key = line.substr(0, equals);
    // The key is trimmed at both ends but the value is not: "adminUser = x" stores " x". An
    // all-blank key trims to "" and is rejected as unknown.
    key.erase(key.find_last_not_of(kBlanks) + 1);
    key.erase(0, key.find_first_not_of(kBlanks));
    std::string value = line.substr(equals + 1);
    std::string* setting = settingFor(settings, key);
    if (setting == nullptr && key != "passwordPrefix") {
      throw InstallationError(lineError(number, "unknown setting \"" + key + "\"."));
    }
    if (const auto [at, added] = seenOnLine.emplace(key, number); !added) {
      throw InstallationError(lineError(number, "\"" + key + "\" is set a second time (first on line " +
                                                    std::to_string(at->second) + ")."));
    }
    if (setting != nullptr) {
      *setting = std::move(value);
    } else {
      // passwordPrefix has no string field of its own; the optional tells a present empty value
      // from a missing one.
      settings.passwordPrefix = std::move(value);
    }
  }
  settings.installationFile = path.string();
  // Only keys that passed every check reach this point, so installationKeys lists exactly the keys
  // the file set.
  for (const auto& [key, line] : seenOnLine) settings.installationKeys.insert(key);
}

bool installationFileReadableByOthers() {
  std::error_code ec;
  const fs::file_status status = fs::status(kInstallationFile, ec);
  if (ec || !fs::exists(status)) return false;
  // Only the group and others read bits count; a missing file or an unreadable status counts as
  // not readable.
  return (status.permissions() & (fs::perms::group_read | fs::perms::others_read)) != fs::perms::none;
}

}  // namespace core
