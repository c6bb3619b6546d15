// What the web update database holds: which rows of the distributor
// database reach the web shop's tables and how each value is derived. The
// web shop reads these tables, so their columns and values are a contract:
// Inventory, Customer, Distributor, Sales_Categories, Price_Classes and
// Cust_Order are emptied and refilled on every build; Options_Other is
// never touched.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "builders/copy_tally.h"
#include "core/app_settings.h"
#include "jet/dao.h"

namespace webupdate {

// Error numbers of the data faults that end a build. They are those the
// original program met at the same places (a null sales category, a
// category with no check box, a category number with no slot), so the
// titles stay familiar; the texts name the row and the value found.
inline constexpr int kNullCategory = 94;
inline constexpr int kNoCategoryBox = 340;
inline constexpr int kCategoryOutOfRange = 9;
inline constexpr int kNoDistributorRow = 3021;

// The distributor's options that shape the content (rows 1104-1107, 1126,
// 1114-1125 of Options_Other).
struct ContentOptions {
  bool itemMessageOption = false;
  bool altDescOption = false;
  bool vendorDescOption = false;
  bool vendorItemNumberOption = false;
  std::string phoneOverride;
  // Slot labels of categories 1 to 12 (categoryLabels[k - 1]); empty when
  // not set.
  std::array<std::string, 12> categoryLabels{};

  static ContentOptions from(const core::AppSettings& settings);
};

// The user's choices in the dialog.
struct WebChoices {
  // categories[k - 1]: items of sales category k are published.
  std::array<bool, 12> categories{};
  bool webItemsOnly = true;
  bool allowBroken = true;
};

// The letters of an item's section2 code: V, I, M, A in any case, other
// characters ignored.
struct SectionMarks {
  bool vendor = false;
  bool itemNumber = false;
  bool message = false;
  bool altDesc = false;
};
SectionMarks sectionMarks(const jet::Value& section2);

// The phone number the web shop shows: the override when set; a source text
// of exactly ten characters as "ddd-ddd-dddd" (whatever the characters are);
// any other value as read.
jet::Value webPhone(const jet::Value& source, const std::string& phoneOverride);

// Fills the web update database `target` from the distributor database
// `source` (open read-only), one step at a time, in the order below. Each
// copy reports every source row it reads to `rowRead` (with the count so far
// in the step, from 1) and records rows written and dropped in `tally`.
// Every step raises jet::Error on failure.
class WebContent {
 public:
  using RowCounter = std::function<void(int64_t rowsSoFar)>;

  WebContent(jet::dao::Database& source, jet::dao::Database& target, ContentOptions options,
             WebChoices choices, RowCounter rowRead, builders::CopyTally& tally);

  // Deletes every row of the six data tables.
  void emptyTables();
  // Items of the chosen scope and categories; the vendor's description per
  // item. An item with a missing category or one outside 1 to 12 ends the
  // step with an error naming the item and the value.
  void copyItems();
  // Customers with a web password.
  void copyCustomers();
  // One row from the first distributor row (error 3021 when there is none).
  void writeDistributor();
  // Every category, the slot label replacing the description of 1 to 12;
  // a category numbered below 0 or above 12 ends the step with an error.
  void copySalesCategories();
  void copyPriceClasses();
  // Only when the distributor database has a table named exactly
  // "Cust_Order".
  void copyCustomerOrders();

 private:
  // Fills the row of values for the current source row and says whether
  // to append it (false: the row is skipped); it may take the source row's
  // values (Recordset::SwapFields), each row being read once. The row
  // starts with one value per column; its values are overwritten from one
  // source row to the next.
  using RowFiller = std::function<bool(jet::dao::Recordset&, std::vector<jet::Value>& row)>;

  // Runs `query` on the source and, for each row in order, counts it and
  // appends the values `fill` gives to `table`'s `columns`.
  void copy(const std::string& query, const std::string& table,
            const std::vector<std::string>& columns, const RowFiller& fill);
  // The first row.size() fields of the source row: for a copy whose select
  // list names the target's columns in their order.
  static bool sameOrder(jet::dao::Recordset& rs, std::vector<jet::Value>& row);
  // The vendor's v_description when a vendor row has the number; valid
  // until the next call.
  const std::optional<jet::Value>& vendorDescription(const jet::Value& primaryVendor);

  jet::dao::Database& source_;
  jet::dao::Database& target_;
  ContentOptions options_;
  WebChoices choices_;
  RowCounter rowRead_;
  builders::CopyTally& tally_;
  std::unordered_map<double, std::optional<jet::Value>> vendors_;  // vendor number: description
  std::optional<jet::Value> uncached_;  // the answer for a vendor number that is not a number
};

}  // namespace webupdate
