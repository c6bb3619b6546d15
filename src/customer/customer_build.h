// The customer update database custUpdate.mdb, built from the distributor
// database mervod.mdb: the items of the chosen sales categories with a UPC
// look-up table, the distributor's details, options 1100 to 1199, the sales
// categories and the price classes. Plain code without widgets: the dialog
// feeds it the user's choices and shows its progress.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_settings.h"
#include "jet/dao.h"

namespace customer {

// Sales categories 1 to 12 have a box in the dialog; boxes[c - 1] is
// category c.
inline constexpr int kCategoryBoxes = 12;

// The box (0 to 11) of a sales category, or -1 when it has none: empty,
// not a whole number, or outside 1 to 12.
int categoryBox(const jet::Value& category);

struct BuildChoices {
  bool webItemsOnly = false;  // "Selected 'Web Items' only" instead of "All items"
  std::array<bool, kCategoryBoxes> categories{};
  bool allowBroken = true;  // the items' breakable flag is copied; false otherwise
};

// Where a build reports what it is doing.
class BuildProgress {
 public:
  virtual ~BuildProgress() = default;
  // A new step ("Loading items ...").
  virtual void step(const std::string& caption) = 0;
  // The source rows read so far in the current step.
  virtual void count(int64_t rows) = 0;
};

// The UPC look-up table of the database being built. Each UPC value is
// stored at most once, so the first claim on a UPC wins.
//
// A build asks about every UPC field of every item, and the table grows
// with each claim, so the answers come from a set of the values the table
// holds, read once when the table is opened and kept with each claim: for
// a Double column and a Double value other than zero (which has two signs)
// and NaN (which equals nothing), the rows the look-up query finds are
// exactly those holding the same bits. Other values, and every value once
// a claim of another kind was stored (converted to the column's type), are
// looked up in the table.
// REQUIRES: while the object lives, rows reach Inventory_UPC only through
// claim().
class UpcTable {
 public:
  // Opens Inventory_UPC of `working` for appending. When no index of the
  // table starts with upc_number, one is added, so that each look-up reads
  // a few index pages instead of the whole growing table. Claims are
  // appended in bulk: close() enters them in the table's indexes (a look-up
  // the table must answer does so first); rows not entered when the object
  // goes are taken back.
  explicit UpcTable(jet::dao::Database& working);
  ~UpcTable();

  // True when Inventory_UPC holds no row with this upc_number.
  bool confirmUPC(const jet::Value& upc);
  // Readies confirmUPC(upc): a caller that knows the next few UPCs it
  // checks names them first, so that their look-ups wait on memory
  // together rather than one after another. Changes nothing.
  void prefetch(const jet::Value& upc) const;
  // Appends (item, upc, status) when confirmUPC(upc) is true.
  void claim(const jet::Value& item, const jet::Value& upc, const jet::Value& status);

  // Ends the bulk append of the claims so far: they are in the indexes.
  void close();

  int64_t written() const { return written_; }

 private:
  // A set of nonzero 64-bit keys in one array, probed linearly from a hash
  // that mixes all of the key's bits: a look-up reads one or two
  // neighbouring slots however many keys the set holds.
  class KeySet {
   public:
    bool contains(uint64_t key) const;
    void prefetch(uint64_t key) const { __builtin_prefetch(&slots_[slotOf(key)]); }
    void insert(uint64_t key);

   private:
    // The keys are the bits of whole numbers as Doubles: neighbouring UPCs
    // differ by a step of a power of two in the mantissa, which a bare
    // multiplication spreads so poorly that keys pile up in runs and the
    // probes grow with the table (2 slots a check at 36,000 keys, 7 at
    // 180,000). Shifting the high bits down and mixing first keeps them
    // near one at any size.
    size_t slotOf(uint64_t key) const {
      key ^= key >> 33;
      key *= 0xFF51AFD7ED558CCDu;
      key ^= key >> 33;
      return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> shift_);
    }
    void grow();

    std::vector<uint64_t> slots_ = std::vector<uint64_t>(64);  // 0: empty
    int shift_ = 58;  // 64 - log2(slots_.size())
    size_t count_ = 0;
  };

  jet::dao::Database& db_;
  std::unique_ptr<jet::dao::Appender> rows_;
  std::vector<jet::Value> row_;  // the claim being appended
  int64_t written_ = 0;
  // Bits of the Double values of upc_number the table holds (but zero and
  // NaN, which the table is asked about); consulted only while
  // `claimedKnown_`.
  KeySet claimed_;
  bool claimedKnown_ = false;
};

// Fills a working copy of serverFolder + "custUpdate.mdb" from
// serverFolder + "mervod.mdb" (opened read-only) and publishes it through
// serverFolder + "web1.mdb". Uses categorySlots, phoneOverride and
// distributorPassword of `settings`. Returns the lines to show after the
// completion message: rows a copy dropped, items left out because their
// sales category has no box, category rows that have no box; empty when
// there is nothing to report.
// Raises jet::Error on any failure; custUpdate.mdb is then as it was.
std::string createUpdateDatabaseFile(const std::string& serverFolder, const core::AppSettings& settings,
                                     const BuildChoices& choices, BuildProgress& progress);

// The distributor's phone as the customer application shows it: `override`
// when not empty; otherwise ten characters as "123-456-7890", and any other
// value as stored.
jet::Value distributorPhone(const jet::Value& stored, const std::string& override);

}  // namespace customer
