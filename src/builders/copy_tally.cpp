/*
 * Keeps one Copy per table in a vector that is searched linearly: both add overloads merge a copy
 * into its table's entry, creating it on first use, and written, dropped and report read the
 * totals back. A table keeps the drop reason of its first copy that dropped rows.
 */
#include "builders/copy_tally.h"

#include "jet/dao.h"

namespace builders {

CopyTally::Copy& CopyTally::entry(const std::string& table) {
  for (Copy& c : copies_) {
    if (c.table == table) return c;
  }
  copies_.emplace_back();
  copies_.back().table = table;
  return copies_.back();
}

void CopyTally::add(const std::string& table, const jet::dao::Database& db) {
  add(table, db.RecordsAffected(), db.RecordsDropped(), db.DropReason());
}

void CopyTally::add(const std::string& table, int64_t written, int64_t dropped,
                    const std::string& reason) {
  Copy& c = entry(table);
  c.written += written;
  // The reason is taken only while the entry has dropped nothing yet: copies dropping 2 and then 3
  // rows keep the first copy's reason and total 5.
  if (dropped > 0 && c.dropped == 0) c.reason = reason;
  c.dropped += dropped;
}

int64_t CopyTally::written(const std::string& table) const {
  for (const Copy& c : copies_) {
    if (c.table == table) return c.written;
  }
  return 0;
}

int64_t CopyTally::dropped() const {
  int64_t total = 0;
  for (const Copy& c : copies_) total += c.dropped;
  return total;
}

std::string CopyTally::report() const {
  std::string text;
  for (const Copy& c : copies_) {
    if (c.dropped == 0) continue;
    if (!text.empty()) text += "\r\n";
    // Rows read count both outcomes: 248 written and 2 dropped give "2 of 250 rows were not
    // copied".
    const int64_t read = c.written + c.dropped;
    text += std::to_string(c.dropped) + " of " + std::to_string(read) +
            (read == 1 ? " row was" : " rows were") + " not copied into " + c.table + ": " + c.reason;
  }
  return text;
}

}  // namespace builders
