// The process-wide settings record, filled once at startup from the local
// control database, the distributor database's Options_Other table and the
// installation file, then read by every feature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace core {

// One of the twelve sales-category slots (sales categories 1 to 12).
// `enabled`: ticked in advance in the update dialogs. `label`: the name shown
// after the two-digit category number and stored in the update databases;
// empty when not configured.
struct CategorySlot {
  bool enabled = true;
  std::string label;
};

struct AppSettings {
  // Folders, each ending in a path separator; databasePath is
  // serverPath + "mervod.mdb".
  std::string serverPath;
  std::string downloadPath;
  std::string databasePath;

  // Order-server login.
  std::string orderHost;
  std::string orderUser;
  std::string orderPassword;

  // Installation settings (bramlo.ini). Each is needed only by the work that
  // uses it, so a missing one is no startup error: the hosting login
  // (siteDomain, adminUser, adminPassword; empty when missing) only when a
  // web upload starts, which asks hostingLoginProblem() first;
  // passwordPrefix, which goes in front of the order-server user name, only
  // when the distributor database holds no password row of its own.
  std::string siteDomain;
  std::string adminUser;
  std::string adminPassword;
  std::optional<std::string> passwordPrefix;
  // Where they came from: bramlo.ini's absolute path (empty when the working
  // folder holds none) and the keys it set.
  std::string installationFile;
  std::set<std::string> installationKeys;

  // siteDatabaseRoot() + option 1101 + "/": the distributor's folder on the
  // hosting server.
  std::string distributorFolder;

  bool itemMessageOption = false;
  bool altDescOption = false;
  bool vendorDescOption = false;
  bool vendorItemNumberOption = false;
  int32_t itemScopeOption = 0;
  // Slot n is categorySlots[n - 1].
  std::array<CategorySlot, 12> categorySlots{};
  std::string phoneOverride;
  std::string distributorPassword;
  int32_t customerUpdateCounter = 0;

  // "ftp://" + siteDomain + "/"
  std::string adminHost() const { return "ftp://" + siteDomain + "/"; }
  // "/sites/" + siteDomain + "/database/"
  std::string siteDatabaseRoot() const { return "/sites/" + siteDomain + "/database/"; }

  // Empty when bramlo.ini set siteDomain, adminUser and adminPassword (an
  // empty value counts as set). Otherwise the text to show instead of
  // starting a web upload: it names the file, where it was looked for, and
  // the first key missing; it never holds a value.
  std::string hostingLoginProblem() const;
};

}  // namespace core
