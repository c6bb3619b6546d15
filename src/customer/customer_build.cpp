#include "customer/customer_build.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "builders/copy_tally.h"
#include "builders/working_copy.h"
#include "core/field_format.h"

namespace customer {

namespace {

using jet::Value;
using jet::dao::Database;
using jet::dao::DBEngine;
using jet::dao::Recordset;

constexpr const char* kUpcLookup = "Select UPC_Number from Inventory_UPC where upc_number=?";
constexpr const char* kAliasesOfItem = "Select * from Inventory_UPC_Alias Where Item_Number=?";
constexpr const char* kAliasTable = "Inventory_UPC_Alias";
constexpr const char* kNoCurrentRecord = "No current record.";
constexpr int kNoCurrentRecordNumber = 3021;
// Items named one by one in the report; the rest are counted.
constexpr size_t kItemsNamed = 5;

std::string itemQuery(bool webItemsOnly) {
  return std::string(
             "Select item_number, upc_number, caseUPC, retailUPC, sales_category, price_class, "
             "price_subclass, Description, Pack, Size, Price1, Retail1, Primary_Vendor, "
             "Inventory_Onhand, Item_Message, AltDesc, Vendor_ItemNumberAlpha, section2, breakable, "
             "casecount, unit_price from inventory where ") +
         (webItemsOnly ? "shortorderform = true and " : "") +
         "not i_inactive and not headingFlag order by sales_category, description, item_number";
}

// Appends rows to one table of the working copy, as one bulk append whose
// columns are those the first row names (every row names the same ones, in
// the same order). A row refused for a key violation is dropped and
// counted, as a copy statement without dbFailOnError drops it; any other
// failure stops the build.
class Appender {
 public:
  Appender(Database& db, std::string table) : db_(db), table_(std::move(table)) {}

  void append(const std::vector<std::pair<const char*, Value>>& fields) {
    values_.clear();
    for (const auto& field : fields) values_.push_back(field.second);
    if (!rows_) {
      std::vector<std::string> columns;
      for (const auto& field : fields) columns.emplace_back(field.first);
      rows_ = db_.OpenAppender(table_, columns);
    }
    if (rows_->Append(values_)) {
      ++written_;
    } else if (dropped_++ == 0) {
      reason_ = rows_->DropReason();
    }
  }

  void close(builders::CopyTally& tally) {
    if (rows_) rows_->Close();
    tally.add(table_, written_, dropped_, reason_);
  }

 private:
  Database& db_;
  std::string table_;
  std::unique_ptr<jet::dao::Appender> rows_;
  std::vector<Value> values_;
  int64_t written_ = 0;
  int64_t dropped_ = 0;
  std::string reason_;
};

// A UPC field worth a look-up row: present and not 0.
bool presentUpc(const Value& upc) {
  if (upc.isNull()) return false;
  return !(upc.isNumeric() && upc.toDouble() == 0);
}

// Field and column names match without regard to case.
bool sameName(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Whether the first column of `index` is `column`.
bool startsWith(const jet::dao::Index& index, const char* column) {
  if (index.Fields.empty()) return false;
  const std::string& first = index.Fields.front();
  return sameName(first.starts_with('-') ? first.substr(1) : first, column);
}

bool hasIndexOn(const jet::dao::TableDef& def, const char* column) {
  return std::any_of(def.Indexes.begin(), def.Indexes.end(),
                     [column](const jet::dao::Index& index) { return startsWith(index, column); });
}

// The rows kAliasesOfItem returns for each item, from one pass over the
// alias table instead of one statement per item.
//
// The statement returns the rows whose Item_Number equals the item's
// number, through an index whose first column is Item_Number or, without
// one, by a scan. An index yields rows of equal keys in row id order, the
// order a scan reads them in; only an index on Item_Number and further
// columns orders an item's rows otherwise. So where Item_Number is a
// whole-number column that no such index covers, an item's rows are those
// holding its number, in stored order. Otherwise, and for an item number
// that is not a number, the statement answers.
class ItemAliases {
 public:
  explicit ItemAliases(Database& source) : source_(source) {}

  // Calls visit(item_number, upc_number, status) of each alias row of
  // `item` that holds a UPC, in the statement's order.
  template <class Visit>
  void forEach(const Value& item, Visit visit) {
    if (!loaded_) load();
    if (grouped_ && item.isNumeric()) {
      const double number = item.toDouble();
      if (number != std::trunc(number) || number < INT32_MIN || number > INT32_MAX) return;
      const uint64_t key = keyOf(static_cast<int32_t>(number));
      auto at = std::lower_bound(byItem_.begin(), byItem_.end(), key);
      for (; at != byItem_.end() && (*at & ~kPosition) == key; ++at) {
        const Row& row = rows_[*at & kPosition];
        visit(row.itemNumber, row.upc, row.status);
      }
      return;
    }
    auto aliases = source_.OpenRecordset(kAliasesOfItem, {item}, true);
    for (; !aliases->Eof(); aliases->MoveNext()) {
      // A row without a UPC gives nothing to scan for.
      if (aliases->Fields("upc_number").isNull()) continue;
      visit(aliases->Fields("Item_Number"), aliases->Fields("upc_number"), aliases->Fields("status"));
    }
  }

 private:
  struct Row {
    Value itemNumber;
    Value upc;
    Value status;
  };
  // An entry of byItem_: the item number, offset to sort as unsigned, in
  // the high half; the row's position in rows_ in the low half.
  static constexpr uint64_t kPosition = 0xFFFFFFFFu;
  static uint64_t keyOf(int32_t item) { return static_cast<uint64_t>(static_cast<int64_t>(item) - INT32_MIN) << 32; }

  // Runs at the first item, where the statement would first run, so that
  // a missing table fails the build at the same item.
  void load() {
    loaded_ = true;
    auto rows = source_.OpenRecordset(std::string("Select * from ") + kAliasTable, {}, true);
    grouped_ = groupable(source_.TableDefs(kAliasTable));
    if (!grouped_) return;
    for (; !rows->Eof(); rows->MoveNext()) {
      const Value& item = rows->Fields("Item_Number");
      const Value& upc = rows->Fields("upc_number");
      if (item.isNull() || upc.isNull()) continue;
      byItem_.push_back(keyOf(static_cast<int32_t>(item.toDouble())) | rows_.size());
      rows_.push_back({item, upc, rows->Fields("status")});
    }
    std::sort(byItem_.begin(), byItem_.end());
  }

  static bool groupable(const jet::dao::TableDef& def) {
    static constexpr int kWhole[] = {jet::dao::dbByte, jet::dao::dbInteger, jet::dao::dbLong};
    int found = 0;
    bool wholeItem = false;
    for (const jet::dao::Field& f : def.Fields) {
      if (sameName(f.Name, "Item_Number")) {
        wholeItem = std::find(std::begin(kWhole), std::end(kWhole), f.Type) != std::end(kWhole);
        ++found;
      } else if (sameName(f.Name, "upc_number") || sameName(f.Name, "status")) {
        ++found;
      }
    }
    const bool keyOrdered = std::any_of(def.Indexes.begin(), def.Indexes.end(), [](const jet::dao::Index& index) {
      return index.Fields.size() > 1 && startsWith(index, "Item_Number");
    });
    return found == 3 && wholeItem && !keyOrdered;
  }

  Database& source_;
  bool loaded_ = false;
  bool grouped_ = false;
  std::vector<Row> rows_;  // with a UPC and an item number, in stored order
  // One entry per row, by item and then stored order.
  std::vector<uint64_t> byItem_;
};

// The key of `upc` in UpcTable's set, or nullopt when the set cannot
// answer for it (see UpcTable).
std::optional<uint64_t> setKey(const Value& upc) {
  if (upc.kind() != Value::Kind::Double) return std::nullopt;
  const double d = upc.asDouble();
  if (d == 0 || std::isnan(d)) return std::nullopt;
  return std::bit_cast<uint64_t>(d);
}

// What the report says about items and categories without a box.
class Unboxed {
 public:
  void category(const Value& number, const Value& description) {
    if (categoryBox(number) >= 0) return;
    lines_.push_back("Sales category " + core::valueText(number) + " (" +
                     core::trimBlanks(core::valueText(description)) +
                     ") has no box in this dialog, which offers categories 1 to 12: none of its "
                     "items can be included.");
  }
  void item(const Value& number, const Value& category) {
    if (items_++ < kItemsNamed) {
      named_.push_back("item " + core::valueText(number) +
                       (category.isNull() ? std::string(" (no category)")
                                          : " (category " + core::valueText(category) + ")"));
    }
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out = lines_;
    if (items_ == 0) return out;
    std::string text = std::to_string(items_) + (items_ == 1 ? " item was" : " items were") +
                       " not included because the sales category is empty or outside 1 to 12: ";
    for (size_t i = 0; i < named_.size(); ++i) text += (i ? ", " : "") + named_[i];
    if (items_ > named_.size()) text += " and " + std::to_string(items_ - named_.size()) + " more";
    out.push_back(text + ".");
    return out;
  }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> named_;
  size_t items_ = 0;
};

struct Build {
  Database& source;
  Database& working;
  const core::AppSettings& settings;
  const BuildChoices& choices;
  BuildProgress& progress;
  builders::CopyTally tally;
  Unboxed unboxed;

  void emptyTables() {
    for (const char* statement :
         {"delete from distributor", "delete from inventory", "delete from inventory_UPC",
          "delete from options_other", "delete from sales_categories", "delete from price_classes"}) {
      working.Execute(statement);
    }
  }

  void loadItems() {
    progress.step("Loading items ...");
    auto items = source.OpenRecordset(itemQuery(choices.webItemsOnly), {}, true);
    Appender inventory(working, "Inventory");
    UpcTable upcs(working);
    ItemAliases aliases(source);
    int64_t counter = 0;
    for (; !items->Eof(); items->MoveNext()) {
      progress.count(++counter);
      const Value& category = items->Fields("sales_category");
      const int box = categoryBox(category);
      if (box < 0) {
        unboxed.item(items->Fields("item_number"), category);
        continue;
      }
      if (!choices.categories[static_cast<size_t>(box)]) continue;
      appendItem(*items, inventory);

      const Value& item = items->Fields("item_number");
      const std::pair<const char*, int16_t> ownUpcs[] = {{"upc_number", 0}, {"caseUPC", 1}, {"retailUPC", 2}};
      for (const auto& [column, status] : ownUpcs) {
        const Value& upc = items->Fields(column);
        if (presentUpc(upc)) upcs.claim(item, upc, Value::integer(status));
      }
      aliases.forEach(item, [&upcs](const Value& number, const Value& upc, const Value& status) {
        upcs.claim(number, upc, status);
      });
    }
    inventory.close(tally);
    upcs.close();
    tally.add("Inventory_UPC", upcs.written(), 0, {});
  }

  void appendItem(const Recordset& item, Appender& inventory) {
    const auto field = [&item](const char* name) { return item.Fields(name); };
    const auto blanked = [&item](const char* name) { return core::blankIfNull(item.Fields(name)); };
    inventory.append({{"item_number", field("item_number")},
                      {"sales_category", field("sales_category")},
                      {"price_class", field("price_class")},
                      {"description", blanked("Description")},
                      {"pack", field("Pack")},
                      {"size", blanked("Size")},
                      {"price1", field("Price1")},
                      {"retail1", field("Retail1")},
                      {"primary_vendor", field("Primary_Vendor")},
                      {"CaseCount", field("casecount")},
                      {"Inventory_Onhand", field("Inventory_Onhand")},
                      {"Item_Message", blanked("Item_Message")},
                      {"Unit_Price", blanked("unit_price")},
                      {"Vendor_ItemNumberAlpha", blanked("Vendor_ItemNumberAlpha")},
                      {"breakable", choices.allowBroken ? field("breakable") : Value::boolean(false)},
                      {"Qty2", Value::text("")}});
  }

  void loadDistributor() {
    progress.step("Loading Distributor ...");
    auto rows = source.OpenRecordset("Select * from distributor", {}, true);
    if (rows->Eof()) {
      throw jet::Error(kNoCurrentRecordNumber,
                       std::string(kNoCurrentRecord) +
                           " The distributor table of mervod.mdb holds no row, and the customer "
                           "update file needs the distributor's name and address.");
    }
    Appender distributor(working, "Distributor");
    std::vector<std::pair<const char*, Value>> fields;
    for (const char* column : {"d_name", "d_addr1", "d_addr2", "d_city", "d_state", "d_zip", "d_fax"}) {
      fields.emplace_back(column, rows->Fields(column));
    }
    fields.emplace_back("d_phone", distributorPhone(rows->Fields("d_phone"), settings.phoneOverride));
    fields.emplace_back("D_PW", Value::text(settings.distributorPassword));
    distributor.append(fields);
    distributor.close(tally);
  }

  // Copies every row of `query` into `table`, counting the rows read.
  template <class Fields>
  void copyRows(const char* caption, const std::string& query, const char* table, Fields fields) {
    progress.step(caption);
    auto rows = source.OpenRecordset(query, {}, true);
    Appender destination(working, table);
    int64_t counter = 0;
    for (; !rows->Eof(); rows->MoveNext()) {
      progress.count(++counter);
      destination.append(fields(*rows));
    }
    destination.close(tally);
  }

  void loadOptions() {
    copyRows("Load Options",
             "Select * from options_other where id_number >= 1100 and id_number <= 1199 order by id_number",
             "Options_Other", [](const Recordset& r) {
               return std::vector<std::pair<const char*, Value>>{{"id_number", r.Fields("id_number")},
                                                                 {"description", r.Fields("description")},
                                                                 {"option_value", r.Fields("option_value")}};
             });
  }

  void loadCategories() {
    copyRows("Load category", "Select * from sales_categories order by sales_category", "Sales_Categories",
             [this](const Recordset& r) {
               const Value& number = r.Fields("sales_category");
               unboxed.category(number, r.Fields("category_desc"));
               Value description = r.Fields("category_desc");
               const int box = categoryBox(number);
               if (box >= 0 && !settings.categorySlots[static_cast<size_t>(box)].label.empty()) {
                 description = Value::text(settings.categorySlots[static_cast<size_t>(box)].label);
               }
               return std::vector<std::pair<const char*, Value>>{{"sales_category", number},
                                                                 {"category_desc", description}};
             });
  }

  void loadClasses() {
    copyRows("Load classes", "Select * from price_classes order by price_class", "Price_Classes",
             [](const Recordset& r) {
               return std::vector<std::pair<const char*, Value>>{{"price_class", r.Fields("price_class")},
                                                                 {"class_desc", r.Fields("class_desc")}};
             });
  }

  std::string report() const {
    std::string text = tally.report();
    for (const std::string& line : unboxed.lines()) text += (text.empty() ? "" : "\r\n") + line;
    return text;
  }
};

}  // namespace

int categoryBox(const Value& category) {
  if (!category.isNumeric()) return -1;
  const double c = category.toDouble();
  if (c != std::floor(c) || c < 1 || c > kCategoryBoxes) return -1;
  return static_cast<int>(c) - 1;
}

bool UpcTable::KeySet::contains(uint64_t key) const {
  for (size_t at = slotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
    if (slots_[at] == key) return true;
    if (slots_[at] == 0) return false;
  }
}

void UpcTable::KeySet::insert(uint64_t key) {
  // At most half full, so that probes stay short.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  size_t at = slotOf(key);
  for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
    if (slots_[at] == key) return;
  }
  slots_[at] = key;
  ++count_;
}

void UpcTable::KeySet::grow() {
  std::vector<uint64_t> old(slots_.size() * 2);
  old.swap(slots_);
  --shift_;
  count_ = 0;
  for (uint64_t key : old) {
    if (key != 0) insert(key);
  }
}

UpcTable::UpcTable(Database& working) : db_(working) {
  const jet::dao::TableDef def = db_.TableDefs("Inventory_UPC");
  if (!hasIndexOn(def, "upc_number")) {
    jet::dao::Index index;
    index.Name = "upc_number";
    index.Fields = {"upc_number"};
    db_.AppendIndex("Inventory_UPC", index);
  }
  for (const jet::dao::Field& f : def.Fields) {
    if (sameName(f.Name, "upc_number")) claimedKnown_ = f.Type == jet::dao::dbDouble;
  }
  if (!claimedKnown_) return;
  auto held = db_.OpenRecordset("Select upc_number from Inventory_UPC", {}, true);
  for (; !held->Eof(); held->MoveNext()) {
    if (const auto bits = setKey(held->Fields(0))) claimed_.insert(*bits);
  }
  held->Close();
}

UpcTable::~UpcTable() = default;

bool UpcTable::confirmUPC(const Value& upc) {
  if (const auto bits = claimedKnown_ ? setKey(upc) : std::nullopt) return !claimed_.contains(*bits);
  // The table answers: the rows claimed so far go into its index first.
  close();
  return db_.OpenRecordset(kUpcLookup, {upc}, true)->Eof();
}

void UpcTable::claim(const Value& item, const Value& upc, const Value& status) {
  if (!confirmUPC(upc)) return;
  if (!rows_) rows_ = db_.OpenAppender("Inventory_UPC", {"item_number", "upc_number", "status"});
  // A unique index of the provided file that refuses the row ends the
  // build, as a refused recordset update would.
  if (!rows_->Append({item, upc, status})) throw jet::Error(jet::err::kDuplicateKey, rows_->DropReason());
  ++written_;
  if (const auto bits = setKey(upc)) {
    claimed_.insert(*bits);
  } else if (upc.kind() != Value::Kind::Double) {
    claimedKnown_ = false;
  }
}

void UpcTable::close() {
  if (!rows_) return;
  rows_->Close();
  rows_.reset();
}

jet::Value distributorPhone(const Value& stored, const std::string& override) {
  if (!override.empty()) return Value::text(override);
  if (stored.isNull()) return stored;
  const QString phone = QString::fromStdString(core::valueText(stored));
  if (phone.size() != 10) return stored;
  return Value::text((phone.left(3) + QLatin1Char('-') + phone.mid(3, 3) + QLatin1Char('-') + phone.right(4))
                         .toStdString());
}

std::string createUpdateDatabaseFile(const std::string& serverFolder, const core::AppSettings& settings,
                                     const BuildChoices& choices, BuildProgress& progress) {
  progress.step("Delete Previous Entries ...");
  builders::WorkingCopy copy(serverFolder + "custUpdate.mdb");
  std::string report;
  {
    auto source = DBEngine::OpenDatabase(serverFolder + "mervod.mdb", true);
    auto working = DBEngine::OpenDatabase(copy.path().string());
    Build build{*source, *working, settings, choices, progress, {}, {}};
    build.emptyTables();
    build.loadItems();
    build.loadDistributor();
    build.loadOptions();
    build.loadCategories();
    build.loadClasses();
    report = build.report();
    working->Close();
    source->Close();
  }
  progress.step("Compacting database ...");
  copy.publish(serverFolder + "web1.mdb");
  return report;
}

}  // namespace customer
