// An installation for the web update builder: the control database in the
// working folder (made the current folder), a distributor database with
// the demo's tables and a few hand-made rows whose web content is known,
// and a provided mervod_webU.mdb with the demo maker's tables, all in the
// Jet version under test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_settings.h"
#include "installation.h"
#include "jet/dao.h"
#include "readback.h"

namespace webtest {

using readback::CsvRow;

std::string bytesOf(const std::filesystem::path& file);

class WebInstallation {
 public:
  explicit WebInstallation(jet::Format format);

  std::string server(const char* name) const;
  std::string webFile() const { return server("mervod_webU.mdb"); }
  jet::Format format() const { return format_; }

  // mervod.mdb with every demo table and the rows below.
  //   Inventory (category, description, web item, vendor, section2):
  //     101 c1 "Apples"   web  v500 "m v"   message, alt, vendor item no.
  //     102 c1 "Bananas"  -    v520 "VIMA"  (no vendor row; message null, alt "")
  //     103 c2 "Carrots"  web  null  null
  //     104 c3 "Dates"    web  v500 "A"
  //     105 c1 inactive, 106 c1 heading: never published
  //     107 c12 null      web  v501 "V"     (vendor 501 has no description)
  //   Vendor 500 "Orchard Co.", 501 null.
  //   Customers 1 "pw1", 2 "" (no), 3 null (no), 4 "pw4".
  //   Distributor phone "5185550142"; categories 0 to 3; classes 1, 2;
  //   Cust_Order two rows.
  void writeDistributor();
  // The provided web update file: the demo's five tables, or without
  // Options_Other and Cust_Order when `withSchema` is false.
  void writeWebFile(bool withSchema = true);
  // Runs one statement on the distributor database.
  void onDistributor(const std::string& sql, const jet::dao::Params& params = {});
  void onWebFile(const std::string& sql, const jet::dao::Params& params = {});

  // The settings startup would load: folders and the options below.
  core::AppSettings settings;

 private:
  testsupport::Installation install_;
  jet::Format format_;
};

// The content every reader must find in a built file's table.
void expectTable(const std::string& file, const std::string& table, const std::vector<CsvRow>& rows);

// Files in the server folder besides mervod.mdb and mervod_webU.mdb.
std::vector<std::string> leftovers(const WebInstallation& install);

}  // namespace webtest
