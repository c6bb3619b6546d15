// The web update build: fills mervod_webU.mdb from the distributor database
// by the content rules (web_content.h) and publishes it. Plain code, fed with
// the user's choices and a progress sink, so it runs without a window.
//
// The build never writes the published file itself: it fills a private
// working copy, compacts that into web1.mdb beside it, checks the result and
// only then renames it over mervod_webU.mdb. A failed build leaves the
// previous file byte for byte, so the web shop and a scheduled upload never
// see a file half filled or without items. The copy keeps the file's Jet
// version (a Jet3 file stays Jet3).
#pragma once

#include <cstdint>
#include <string>

#include "webupdate/web_content.h"

namespace webupdate {

// The files of one build, all in the server folder.
struct WebBuildFiles {
  std::string databasePath;     // mervod.mdb, read only
  std::string webDatabasePath;  // mervod_webU.mdb, replaced when the build succeeds
  std::string compactPath;      // web1.mdb, the compaction target

  // The three files in `serverFolder` (ending in a path separator).
  static WebBuildFiles in(const std::string& serverFolder);
};

// What the user sees of a running build.
class BuildProgress {
 public:
  virtual ~BuildProgress() = default;
  // The current step's caption (Label1), shown from the first step on.
  virtual void step(const std::string& caption) = 0;
  // Shows the row counter (Label2), from the item step on.
  virtual void showCounter() = 0;
  // Rows of the source read so far in the current copy step, from 1; a
  // step that reads nothing leaves the counter as it was.
  virtual void rowsRead(int64_t count) = 0;
};

// Whether the distributor database has a table named exactly "Cust_Order"
// (letter case included).
bool tableCheckHost(const std::string& databasePath);

// Runs every step in order with its caption and publishes the file. Returns
// the report of rows that copies dropped (empty when none was). Raises
// jet::Error with the failing step's error; mervod_webU.mdb is then as it
// was before the build and no working file is left.
std::string createUpdateDatabaseFile(const WebBuildFiles& files, const ContentOptions& options,
                                     const WebChoices& choices, BuildProgress& progress);

}  // namespace webupdate
