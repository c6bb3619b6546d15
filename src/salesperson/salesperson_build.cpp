#include "salesperson/salesperson_build.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "builders/copy_tally.h"
#include "builders/working_copy.h"
#include "jet/dao.h"
#include "jet/error.h"
#include "jet/sql/date_text.h"

namespace salesperson {

namespace fs = std::filesystem;
using jet::Value;
using jet::dao::Database;
using jet::dao::DBEngine;
using jet::dao::Params;

std::string numberedFileName(int position) {
  const std::string digits = std::to_string(position);
  return "mervod_update" + (digits.size() < 2 ? "0" + digits : digits) + ".mdb";
}

namespace {

// The invoice-line columns a salesperson file carries, in the order of its
// Item_Tracking table.
constexpr const char* kHistoryColumns =
    "c_number, promo_number, item_number, quantity_shipped, quantity_ordered, invoice_date, "
    "invoice_number, delivery_code, credit_returnToStock, price, warehouseID, cost";

// The tables the clearing step empties, by caption. Cust_Sales_History is
// emptied too: it is filled only for all salespersons, and rows left by such
// a build must not reach one salesperson's file.
struct ClearingGroup {
  const char* caption;
  std::vector<const char*> tables;
};
const std::vector<ClearingGroup>& clearingGroups() {
  static const std::vector<ClearingGroup> groups = {
      {"Deleting Customer Data ...",
       {"Customer", "Cust_Receivables", "Distributor", "Settings", "Price_Classes",
        "Sales_Categories", "Cust_Authorized", "Cust_Pricing", "Cust_ShipTo", "Vendor"}},
      {"Deleting Customer History ...", {"Item_Tracking", "Cust_Sales_History"}},
      {"Deleting Inventory Data ...",
       {"Inventory", "Inventory_Components", "Inventory_ExpandPrice", "Inventory_Promotion",
        "Inventory_OpenPromo", "Inventory_QtyDiscounts", "Inventory_Subclass",
        "Inventory_Specials", "Inventory_xRef", "InputScreenDesc", "InputScreens", "TaxRates",
        "TaxRates_City", "TaxRates_County", "NYS_SalesTax", "Salesman",
        "Salesman_Sales_History", "Invoice_Terms", "Options_Other"}},
  };
  return groups;
}

struct ReferenceCopy {
  const char* table;
  const char* select;
};
// Copied whole, the distributor's details first, then the item tables.
constexpr ReferenceCopy kDistributorCopies[] = {
    {"Distributor", "SELECT * FROM Distributor"},
    {"Sales_Categories", "SELECT * FROM Sales_Categories"},
    {"Price_Classes", "SELECT price_class, class_desc FROM Price_Classes"},
    {"Settings", "SELECT * FROM Settings"},
    {"Vendor", "SELECT Primary_Vendor, V_Description FROM Vendor"},
};
constexpr ReferenceCopy kInventoryCopies[] = {
    {"Inventory_Components",
     "SELECT item_number, component_number, quantity, use_in_pricing, apply_subclass_discount "
     "FROM Inventory_Components"},
    {"Inventory_ExpandPrice", "SELECT * FROM Inventory_ExpandPrice"},
    {"Inventory_OpenPromo", "SELECT * FROM Inventory_OpenPromo"},
    {"Inventory_Promotion", "SELECT * FROM Inventory_Promotion"},
    {"Inventory_QtyDiscounts", "SELECT * FROM Inventory_QtyDiscounts"},
    {"Inventory_Specials", "SELECT * FROM Inventory_Specials"},
    {"Inventory_xRef", "SELECT * FROM Inventory_xRef"},
    {"TaxRates", "SELECT * FROM TaxRates"},
    {"TaxRates_City", "SELECT * FROM TaxRates_City"},
    {"TaxRates_County", "SELECT * FROM TaxRates_County"},
    {"NYS_SalesTax", "SELECT * FROM NYS_SalesTax"},
    {"InputScreenDesc", "SELECT * FROM InputScreenDesc"},
    {"InputScreens", "SELECT * FROM InputScreens"},
    {"Salesman", "SELECT * FROM Salesman"},
    {"Salesman_Sales_History", "SELECT * FROM Salesman_Sales_History"},
    {"Invoice_Terms", "SELECT * FROM Invoice_Terms"},
    {"Options_Other",
     "SELECT ID_Number, Description, Option_Value FROM Options_Other "
     "WHERE ID_Number >= 1000 AND ID_Number <= 1999"},
};

// A failure of the repair, the compaction or the final copy.
struct CompactStepError {
  jet::Error error;
};

void closeQuietly(std::shared_ptr<Database>& db) {
  if (!db) return;
  try {
    db->Close();
  } catch (const jet::Error&) {
    // The failure being reported matters more than one found while closing.
  }
  db.reset();
}

class Build {
 public:
  Build(const BuildChoices& choices, BuildProgress& progress)
      : c_(choices),
        progress_(progress),
        workFile_(choices.serverPath + kWorkFileName),
        compactedFile_(choices.serverPath + kCompactedFileName),
        target_(choices.serverPath + numberedFileName(choices.salesmanNumber)) {}

  BuildResult run();

 private:
  void step(const char* caption) {
    step_ = caption;
    progress_.step(caption);
  }
  std::vector<Value> activeCustomers();
  void clearWorkFile();
  void loadFieldNames();
  void updateCustomer(const Value& cNumber);
  void updateCustomerAll();
  void copyReferenceTables();
  // INSERT INTO table IN 'workFile' + select, run on the distributor
  // database; the rows it read and wrote go into the tally.
  void copy(const std::string& table, const std::string& select, const Params& params = {});
  std::string historySelect(const std::string& where) const;
  void countResult(BuildResult& result);
  void compressData();
  void copyData();
  BuildResult failure(BuildResult::Outcome outcome, const jet::Error& e) const;

  const BuildChoices& c_;
  BuildProgress& progress_;
  const std::string workFile_;
  const std::string compactedFile_;
  const std::string target_;
  std::shared_ptr<Database> sourceDb_;
  std::string inventorySelect_;
  std::string customerSelect_;
  builders::CopyTally tally_;
  int64_t written_ = 0;
  std::optional<builders::StagedCopy> numberedCopy_;
  std::string step_ = "Opening the distributor database";
  std::string on_;
};

BuildResult Build::run() {
  const bool allSalespersons = c_.salesmanNumber == 0;
  try {
    on_ = c_.databasePath;
    sourceDb_ = DBEngine::OpenDatabase(c_.databasePath, true);
    std::vector<Value> customers;
    if (!allSalespersons) {
      customers = activeCustomers();
      if (customers.empty()) {
        closeQuietly(sourceDb_);
        BuildResult result;
        result.outcome = BuildResult::Outcome::NoActiveCustomers;
        return result;
      }
    }
    clearWorkFile();
    loadFieldNames();

    step("Updating Customer Data ...");
    if (allSalespersons) {
      updateCustomerAll();
    } else {
      for (const Value& cNumber : customers) updateCustomer(cNumber);
    }
    copyReferenceTables();
    on_ = c_.databasePath;
    sourceDb_->Close();
    sourceDb_.reset();
  } catch (const jet::Error& e) {
    closeQuietly(sourceDb_);
    return failure(BuildResult::Outcome::StatementFailed, e);
  }

  BuildResult result;
  try {
    countResult(result);
    step("Compacting Update File ...");
    compressData();
    step("Copy/Rename Update File ...");
    copyData();
  } catch (const CompactStepError& e) {
    return failure(BuildResult::Outcome::CompactFailed, e.error);
  } catch (const jet::Error& e) {
    return failure(BuildResult::Outcome::StatementFailed, e);
  }
  step("Process complete.");
  result.dropReport = tally_.report();
  return result;
}

std::vector<Value> Build::activeCustomers() {
  auto rs = sourceDb_->OpenRecordset(
      "SELECT c_number, c_salesman FROM Customer WHERE NOT c_inactive AND c_salesman = " +
          std::to_string(c_.salesmanNumber),
      {}, true);
  std::vector<Value> numbers;
  for (; !rs->Eof(); rs->MoveNext()) numbers.push_back(rs->Fields("c_number"));
  rs->Close();
  return numbers;
}

// The working file is emptied through its own handle, which is closed
// before the copies write to the file through the distributor database.
void Build::clearWorkFile() {
  on_ = workFile_;
  std::shared_ptr<Database> updateDb = DBEngine::OpenDatabase(workFile_);
  try {
    for (const ClearingGroup& group : clearingGroups()) {
      step(group.caption);
      for (const char* table : group.tables) {
        on_ = table;
        updateDb->Execute(std::string("DELETE FROM ") + table);
      }
    }
    on_ = workFile_;
    updateDb->Close();
  } catch (const jet::Error&) {
    closeQuietly(updateDb);
    throw;
  }
}

void Build::loadFieldNames() {
  // The columns up to the first one the salesperson files do not carry; the
  // stop names are compared exactly, letter case included.
  const auto select = [this](const char* table, const char* stopColumn) {
    on_ = table;
    std::string columns;
    for (const jet::dao::Field& f : sourceDb_->TableDefs(table).Fields) {
      if (f.Name == stopColumn) break;
      if (!columns.empty()) columns += ", ";
      columns += "[" + f.Name + "]";
    }
    return "SELECT " + columns + " FROM " + table;
  };
  inventorySelect_ = select("Inventory", "ALT_Description2");
  customerSelect_ = select("Customer", "Delivery_Amount");
}

std::string Build::historySelect(const std::string& where) const {
  std::string sql = std::string("SELECT ") + kHistoryColumns + " FROM Item_Tracking";
  std::string condition = where;
  if (!c_.includeAllHistory) {
    const jet::DateTime day{std::floor(c_.sinceDate.days)};
    if (!condition.empty()) condition += " AND ";
    condition += "invoice_date >= #" + jet::sql::formatDate(day) + "#";
  }
  if (!condition.empty()) sql += " WHERE " + condition;
  return sql;
}

void Build::updateCustomer(const Value& cNumber) {
  const Params customer{cNumber};
  copy("Customer", customerSelect_ + " WHERE c_number = ?", customer);
  copy("Cust_Authorized", "SELECT * FROM Cust_Authorized WHERE c_number = ?", customer);
  copy("Cust_Pricing", "SELECT * FROM Cust_Pricing WHERE c_number = ?", customer);
  copy("Cust_ShipTo", "SELECT * FROM Cust_ShipTo WHERE c_number = ?", customer);
  if (c_.loadReceivables) {
    copy("Cust_Receivables", "SELECT * FROM Cust_Receivables WHERE c_number = ?", customer);
  }
  copy("Item_Tracking", historySelect("c_number = ?"), customer);
}

// Only Customer is limited to active customers; the other customer tables
// take the rows of every customer.
void Build::updateCustomerAll() {
  copy("Customer", customerSelect_ + " WHERE NOT C_Inactive");
  copy("Cust_Authorized", "SELECT * FROM Cust_Authorized");
  copy("Cust_Sales_History", "SELECT * FROM Cust_Sales_History");
  copy("Cust_Pricing", "SELECT * FROM Cust_Pricing");
  copy("Cust_ShipTo", "SELECT * FROM Cust_ShipTo");
  if (c_.loadReceivables) copy("Cust_Receivables", "SELECT * FROM Cust_Receivables");
  copy("Item_Tracking", historySelect({}));
}

void Build::copyReferenceTables() {
  step("Updating Distributor Data ...");
  for (const ReferenceCopy& r : kDistributorCopies) copy(r.table, r.select);
  step("Updating Inventory Data ...");
  copy("Inventory", inventorySelect_ + " WHERE NOT I_Inactive");
  for (const ReferenceCopy& r : kInventoryCopies) copy(r.table, r.select);
}

void Build::copy(const std::string& table, const std::string& select, const Params& params) {
  on_ = table;
  sourceDb_->Execute("INSERT INTO " + table + " IN " + jet::dao::SqlText(workFile_) + " " + select,
                     params);
  tally_.add(table, *sourceDb_);
  written_ += sourceDb_->RecordsAffected();
  progress_.rowsCopied(written_);
}

void Build::countResult(BuildResult& result) {
  on_ = workFile_;
  std::shared_ptr<Database> updateDb = DBEngine::OpenDatabase(workFile_, true);
  const auto count = [&updateDb](const std::string& sql) {
    auto rs = updateDb->OpenRecordset(sql, {}, true);
    const auto n = static_cast<int64_t>(rs->Fields(0).toDouble());
    rs->Close();
    return n;
  };
  try {
    result.totalCustomers = count("SELECT Count(C_Number) AS totC FROM Customer");
    result.totalItems = count("SELECT Count(Item_Number) AS totI FROM Inventory");
    updateDb->Close();
  } catch (const jet::Error&) {
    closeQuietly(updateDb);
    throw;
  }
}

// Repairs the working file and compacts it into db99.mdb, which is checked
// and then renamed over the working file in one step, so the working file is
// never missing. The repair writes its compacted result straight to
// db99.mdb: compacting the repaired working file would write it again.
// While the check reads db99.mdb, its copy for the numbered file is made.
// The folder is synced once, when the numbered file takes its name: a
// system crash before that finds the working file as the repair left it or
// as the copies did, a sound file either way, which the next build empties.
void Build::compressData() {
  on_ = workFile_;
  try {
    std::error_code ignored;
    fs::remove(compactedFile_, ignored);  // one left behind fails below with 3204
    // db99.mdb is synced while it is checked.
    DBEngine::RepairDatabase(workFile_, compactedFile_, jet::Durability::Deferred);
    on_ = target_;
    numberedCopy_.emplace(compactedFile_, target_);
    on_ = compactedFile_;
    builders::replaceWithChecked(compactedFile_, workFile_, builders::FolderSync::Later);
  } catch (const jet::Error& e) {
    numberedCopy_.reset();
    throw CompactStepError{e};
  }
}

// Puts the copy of the working file made during the compaction in place
// of the numbered file.
void Build::copyData() {
  on_ = target_;
  try {
    numberedCopy_->commit();
  } catch (const jet::Error& e) {
    throw CompactStepError{e};
  }
}

BuildResult Build::failure(BuildResult::Outcome outcome, const jet::Error& e) const {
  BuildResult result;
  result.outcome = outcome;
  result.failedStep = step_;
  result.failedOn = on_;
  result.errorNumber = e.number();
  result.errorDescription = e.description();
  return result;
}

}  // namespace

BuildResult createSalespersonFile(const BuildChoices& choices, BuildProgress& progress) {
  return Build(choices, progress).run();
}

}  // namespace salesperson
