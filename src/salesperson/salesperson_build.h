// The salesperson update build, without widgets: it empties the working
// file mervod_update99.mdb in the server folder, fills it from the
// distributor database with one salesperson's active customers and their
// recent invoice lines (or every active customer), the active items and the
// reference tables, compacts it in place and copies it to the numbered file
// that the upload sends.
//
// The numbered file is replaced only by a complete copy of a build in which
// every step succeeded; after a failure it stays as it was, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "jet/value.h"

namespace salesperson {

// List positions from here on have no file of their own: file names carry
// two digits and 99 is the working file.
inline constexpr int kFirstRefusedPosition = 99;

inline constexpr const char* kWorkFileName = "mervod_update99.mdb";
inline constexpr const char* kCompactedFileName = "db99.mdb";

// "mervod_update00.mdb" for position 0 (all salespersons), otherwise
// "mervod_update" + the two-digit position + ".mdb".
// REQUIRES: 0 <= position < kFirstRefusedPosition.
std::string numberedFileName(int position);

struct BuildChoices {
  std::string serverPath;    // ends with the folder separator
  std::string databasePath;  // the distributor database
  // Position in the salesperson list: 0 all salespersons, n the n-th
  // salesperson by S_Number. The customers taken are those whose c_salesman
  // equals the position, and the position names the file.
  // REQUIRES: 0 <= salesmanNumber < kFirstRefusedPosition.
  int salesmanNumber = 0;
  jet::DateTime sinceDate;  // only its day counts
  bool includeAllHistory = false;
  bool loadReceivables = false;
};

// Where the build reports how far it got. Called on the caller's thread.
class BuildProgress {
 public:
  virtual ~BuildProgress() = default;
  // A new group of work begins ("Updating Customer Data ...").
  virtual void step(const std::string& caption) = 0;
  // Another copy statement ended; `written` rows were copied so far.
  virtual void rowsCopied(int64_t written) = 0;
};

struct BuildResult {
  enum class Outcome {
    Complete,
    // The chosen salesperson has no active customer; nothing was changed.
    NoActiveCustomers,
    // A statement failed; the numbered file was not touched.
    StatementFailed,
    // The repair, compaction or final copy failed; the numbered file was
    // not touched.
    CompactFailed,
  };
  Outcome outcome = Outcome::Complete;

  int64_t totalCustomers = 0;
  int64_t totalItems = 0;
  // Lines naming each table that lost rows to key violations, how many and
  // why; empty when every row read was written.
  std::string dropReport;

  // Of a failure: the step's caption, the table or file it was working on,
  // and the engine's error.
  std::string failedStep;
  std::string failedOn;
  int errorNumber = 0;
  std::string errorDescription;
};

BuildResult createSalespersonFile(const BuildChoices& choices, BuildProgress& progress);

}  // namespace salesperson
