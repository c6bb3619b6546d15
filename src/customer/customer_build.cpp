#include "customer/customer_build.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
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
constexpr const char* kAllAliases = "Select Item_Number, upc_number, status from Inventory_UPC_Alias";
constexpr const char* kNoCurrentRecord = "No current record.";
constexpr int kNoCurrentRecordNumber = 3021;
// Items named one by one in the report; the rest are counted.
constexpr size_t kItemsNamed = 5;

// The columns the item query selects; ItemField names their positions.
constexpr const char* kItemFields[] = {
    "item_number", "upc_number",       "caseUPC", "retailUPC", "sales_category", "price_class",
    "price_subclass", "Description",   "Pack",    "Size",      "Price1",         "Retail1",
    "Primary_Vendor", "Inventory_Onhand", "Item_Message", "AltDesc", "Vendor_ItemNumberAlpha", "section2",
    "breakable",      "casecount",     "unit_price"};
enum ItemField : int {
  kItemNumber, kUpcNumber, kCaseUpc, kRetailUpc, kSalesCategory, kPriceClass,
  kPriceSubclass, kDescription, kPack, kSize, kPrice1, kRetail1,
  kPrimaryVendor, kInventoryOnhand, kItemMessage, kAltDesc, kVendorItemNumberAlpha, kSection2,
  kBreakable, kCaseCount, kUnitPrice, kItemFieldCount
};
static_assert(std::size(kItemFields) == kItemFieldCount);

std::string itemQuery(bool webItemsOnly) {
  std::string query = "Select ";
  for (size_t i = 0; i < std::size(kItemFields); ++i) query += (i ? ", " : "") + std::string(kItemFields[i]);
  return query + " from inventory where " + (webItemsOnly ? "shortorderform = true and " : "") +
         "not i_inactive and not headingFlag order by sales_category, description, item_number";
}

// Appends rows to one table of the working copy, as one bulk append into
// `columns`, opened at the first row. A row refused for a key violation is
// dropped and counted, as a copy statement without dbFailOnError drops it;
// any other failure stops the build.
class Appender {
 public:
  Appender(Database& db, std::string table, std::vector<std::string> columns)
      : db_(db), table_(std::move(table)), columns_(std::move(columns)) {}

  // The values of the next row, one per column in order: empty, to be
  // filled before append(), which moves them into the table.
  std::vector<Value>& row() {
    values_.clear();
    return values_;
  }

  void append() {
    if (!rows_) rows_ = db_.OpenAppender(table_, columns_);
    if (rows_->Append(std::move(values_))) {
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
  std::vector<std::string> columns_;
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
//
// The pass reads the table through a handle of its own on a thread of its
// own, started before the item query, so that the two reads overlap. When
// that read fails in any way (no second handle, a damaged page, no table),
// the build reads the table again through its own handle at the first
// item, and fails there as it would have.
class ItemAliases {
 public:
  // `source` is the database at `path`.
  ItemAliases(Database& source, const std::string& path) : source_(source) {
    try {
      reader_ = std::thread([this, path] {
        try {
          auto db = DBEngine::OpenDatabase(path, true);
          Held held = read(*db);
          db->Close();
          preloaded_ = std::move(held);
        } catch (...) {
          // Read again through `source` at the first item.
        }
      });
    } catch (const std::system_error&) {
      // No thread: the first item reads the table.
    }
  }
  ~ItemAliases() { settle(); }
  ItemAliases(const ItemAliases&) = delete;
  ItemAliases& operator=(const ItemAliases&) = delete;

  // Calls visit(item_number, upc_number, status) of each alias row of
  // `item` that holds a UPC, in the statement's order.
  template <class Visit>
  void forEach(const Value& item, Visit visit) {
    if (!loaded_) load();
    if (held_.grouped && item.isNumeric()) {
      for (const Row& row : heldRows(item)) visit(row.itemNumber, row.upc, row.status);
      return;
    }
    auto aliases = source_.OpenRecordset(kAliasesOfItem, {item}, true);
    for (; !aliases->Eof(); aliases->MoveNext()) {
      // A row without a UPC gives nothing to scan for.
      if (aliases->Fields("upc_number").isNull()) continue;
      visit(aliases->Fields("Item_Number"), aliases->Fields("upc_number"), aliases->Fields("status"));
    }
  }

  // Asks for the memory of the alias rows of `item` that forEach() finds
  // in memory. Changes nothing, and runs no statement.
  void prefetch(const Value& item) {
    for (const Row& row : heldRows(item)) __builtin_prefetch(&row.upc);
  }

  // Calls visit(upc_number) of each alias row of `item` that forEach()
  // finds in memory, without running the statement for the others.
  template <class Visit>
  void forEachHeldUpc(const Value& item, Visit visit) {
    for (const Row& row : heldRows(item)) visit(row.upc);
  }

 private:
  struct Row {
    Value itemNumber;
    Value upc;
    Value status;
  };

  // Where the rows of each item lie among the held rows: an array of
  // slots probed linearly from a multiplicative hash of the item number,
  // so that a look-up reads one or two neighbouring slots.
  class Runs {
   public:
    struct Run {
      int32_t item = 0;
      uint32_t first = 0;
      uint32_t count = 0;  // 0: an empty slot
    };
    explicit Runs(size_t items = 0) {
      while (slots_.size() < 2 * items) {
        slots_.resize(slots_.size() * 2);
        --shift_;
      }
    }
    void add(const Run& run) {
      size_t at = slotOf(run.item);
      while (slots_[at].count != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = run;
    }
    const Run* find(int32_t item) const {
      for (size_t at = slotOf(item); slots_[at].count != 0; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].item == item) return &slots_[at];
      }
      return nullptr;
    }

   private:
    size_t slotOf(int32_t item) const { return (static_cast<uint32_t>(item) * 0x9E3779B1u) >> shift_; }

    std::vector<Run> slots_ = std::vector<Run>(16);
    int shift_ = 28;  // 32 - log2(slots_.size())
  };

  struct Held {
    bool grouped = false;
    std::vector<Row> rows;  // with a UPC and an item number; by item, then stored order
    Runs runs;
  };

  // The held rows of `item`: none unless the table is held and grouped
  // and `item` a whole number.
  std::span<const Row> heldRows(const Value& item) {
    settle();
    if (!loaded_ || !held_.grouped || !item.isNumeric()) return {};
    const double number = item.toDouble();
    if (number != std::trunc(number) || number < INT32_MIN || number > INT32_MAX) return {};
    const Runs::Run* run = held_.runs.find(static_cast<int32_t>(number));
    if (run == nullptr) return {};
    return std::span<const Row>(held_.rows).subspan(run->first, run->count);
  }

  // Takes what the reading thread found, once it is done.
  void settle() {
    if (!reader_.joinable()) return;
    reader_.join();
    if (preloaded_) {
      held_ = std::move(*preloaded_);
      preloaded_.reset();
      loaded_ = true;
    }
  }

  // Runs at the first item. Without the table the statement runs, so that
  // the build fails at the same item as it would.
  void load() {
    settle();
    if (loaded_) return;
    held_ = read(source_);
    loaded_ = true;
  }

  // An item number, offset to sort as unsigned, in the high half; the
  // row's position in stored order in the low half.
  static constexpr uint64_t kPosition = 0xFFFFFFFFu;
  static uint64_t keyOf(int32_t item) { return static_cast<uint64_t>(static_cast<int64_t>(item) - INT32_MIN) << 32; }
  static int32_t itemOf(uint64_t key) { return static_cast<int32_t>(static_cast<int64_t>(key >> 32) + INT32_MIN); }

  static Held read(Database& db) {
    Held held;
    const std::vector<jet::dao::TableDef> tables = db.TableDefs();
    const auto def = std::find_if(tables.begin(), tables.end(),
                                  [](const jet::dao::TableDef& t) { return sameName(t.Name, kAliasTable); });
    held.grouped = def != tables.end() && groupable(*def);
    if (!held.grouped) return held;
    auto rows = db.OpenRecordset(kAllAliases, {}, true);
    held.rows.reserve(static_cast<size_t>(def->RecordCount));
    std::vector<uint64_t> byItem;
    byItem.reserve(static_cast<size_t>(def->RecordCount));
    std::vector<Value> fields;
    for (; !rows->Eof(); rows->MoveNext()) {
      rows->SwapFields(fields);
      Value& item = fields[0];
      Value& upc = fields[1];
      if (item.isNull() || upc.isNull()) continue;
      byItem.push_back(keyOf(static_cast<int32_t>(item.toDouble())) | held.rows.size());
      held.rows.push_back({std::move(item), std::move(upc), std::move(fields[2])});
    }
    std::sort(byItem.begin(), byItem.end());
    groupByItem(held.rows, byItem);
    size_t items = 0;
    for (size_t i = 0; i < byItem.size(); ++i) items += i == 0 || (byItem[i] >> 32) != (byItem[i - 1] >> 32);
    held.runs = Runs(items);
    for (size_t i = 0, end = 0; i < byItem.size(); i = end) {
      for (end = i + 1; end < byItem.size() && (byItem[end] >> 32) == (byItem[i] >> 32);) ++end;
      held.runs.add({itemOf(byItem[i]), static_cast<uint32_t>(i), static_cast<uint32_t>(end - i)});
    }
    return held;
  }

  // Puts `rows` in the order of `byItem` (sorted entries of keyOf() and
  // positions) in place, following each cycle of the permutation; a done
  // entry's position becomes kPosition.
  static void groupByItem(std::vector<Row>& rows, std::vector<uint64_t>& byItem) {
    for (size_t start = 0; start < byItem.size(); ++start) {
      if ((byItem[start] & kPosition) == kPosition) continue;
      Row first = std::move(rows[start]);
      size_t to = start;
      for (;;) {
        const size_t from = byItem[to] & kPosition;
        byItem[to] |= kPosition;
        if (from == start) break;
        rows[to] = std::move(rows[from]);
        to = from;
      }
      rows[to] = std::move(first);
    }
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
  std::thread reader_;
  std::optional<Held> preloaded_;  // what reader_ found, when it succeeded
  bool loaded_ = false;
  Held held_;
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
  const std::string& sourcePath;  // the file of `source`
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
    ItemAliases aliases(source, sourcePath);
    auto items = source.OpenRecordset(itemQuery(choices.webItemsOnly), {}, true);
    Appender inventory(working, "Inventory",
                       {"item_number", "sales_category", "price_class", "description", "pack", "size", "price1",
                        "retail1", "primary_vendor", "CaseCount", "Inventory_Onhand", "Item_Message", "Unit_Price",
                        "Vendor_ItemNumberAlpha", "breakable", "Qty2"});
    UpcTable upcs(working);
    int64_t counter = 0;
    std::vector<Value> fields;  // the current item's, taken from the recordset
    for (; !items->Eof(); items->MoveNext()) {
      progress.count(++counter);
      items->SwapFields(fields);
      const Value& category = fields[kSalesCategory];
      const int box = categoryBox(category);
      if (box < 0) {
        unboxed.item(fields[kItemNumber], category);
        continue;
      }
      if (!choices.categories[static_cast<size_t>(box)]) continue;
      const Value& item = fields[kItemNumber];
      const std::pair<ItemField, int16_t> ownUpcs[] = {{kUpcNumber, 0}, {kCaseUpc, 1}, {kRetailUpc, 2}};
      // What the item's UPC checks read is asked for before its inventory
      // row is written, to arrive meanwhile: the set's slots of its own
      // UPCs and its alias rows, then, those rows being here, the slots of
      // their UPCs.
      for (const auto& own : ownUpcs) upcs.prefetch(fields[own.first]);
      aliases.prefetch(item);
      appendItem(fields, inventory);
      aliases.forEachHeldUpc(item, [&upcs](const Value& upc) { upcs.prefetch(upc); });
      for (const auto& [column, status] : ownUpcs) {
        const Value& upc = fields[column];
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

  // Moves the item's fields that only the inventory row takes into it;
  // the item number and the UPCs stay for the item's UPC checks.
  void appendItem(std::vector<Value>& fields, Appender& inventory) {
    std::vector<Value>& row = inventory.row();
    const auto field = [&fields, &row](ItemField f) { row.push_back(std::move(fields[f])); };
    const auto blanked = [&fields, &row](ItemField f) {
      const Value& shown = core::blankIfNull(fields[f]);
      row.push_back(&shown == &fields[f] ? std::move(fields[f]) : shown);
    };
    row.push_back(fields[kItemNumber]);
    field(kSalesCategory);
    field(kPriceClass);
    blanked(kDescription);
    field(kPack);
    blanked(kSize);
    field(kPrice1);
    field(kRetail1);
    field(kPrimaryVendor);
    field(kCaseCount);
    field(kInventoryOnhand);
    blanked(kItemMessage);
    blanked(kUnitPrice);
    blanked(kVendorItemNumberAlpha);
    if (choices.allowBroken) {
      field(kBreakable);
    } else {
      row.push_back(Value::boolean(false));
    }
    row.push_back(Value::text(""));  // Qty2
    inventory.append();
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
    static constexpr const char* kCopied[] = {"d_name", "d_addr1", "d_addr2", "d_city", "d_state", "d_zip", "d_fax"};
    std::vector<std::string> columns(std::begin(kCopied), std::end(kCopied));
    columns.insert(columns.end(), {"d_phone", "D_PW"});
    Appender distributor(working, "Distributor", std::move(columns));
    std::vector<Value>& row = distributor.row();
    for (const char* column : kCopied) row.push_back(rows->Fields(column));
    row.push_back(distributorPhone(rows->Fields("d_phone"), settings.phoneOverride));
    row.push_back(Value::text(settings.distributorPassword));
    distributor.append();
    distributor.close(tally);
  }

  // Copies every row of `query` into `columns` of `table`, counting the
  // rows read; fields(row, values) gives the values of each.
  template <class Fields>
  void copyRows(const char* caption, const std::string& query, const char* table, std::vector<std::string> columns,
                Fields fields) {
    progress.step(caption);
    auto rows = source.OpenRecordset(query, {}, true);
    Appender destination(working, table, std::move(columns));
    int64_t counter = 0;
    for (; !rows->Eof(); rows->MoveNext()) {
      progress.count(++counter);
      fields(*rows, destination.row());
      destination.append();
    }
    destination.close(tally);
  }

  void loadOptions() {
    copyRows("Load Options",
             "Select * from options_other where id_number >= 1100 and id_number <= 1199 order by id_number",
             "Options_Other", {"id_number", "description", "option_value"},
             [](const Recordset& r, std::vector<Value>& row) {
               row = {r.Fields("id_number"), r.Fields("description"), r.Fields("option_value")};
             });
  }

  void loadCategories() {
    copyRows("Load category", "Select * from sales_categories order by sales_category", "Sales_Categories",
             {"sales_category", "category_desc"}, [this](const Recordset& r, std::vector<Value>& row) {
               const Value& number = r.Fields("sales_category");
               unboxed.category(number, r.Fields("category_desc"));
               Value description = r.Fields("category_desc");
               const int box = categoryBox(number);
               if (box >= 0 && !settings.categorySlots[static_cast<size_t>(box)].label.empty()) {
                 description = Value::text(settings.categorySlots[static_cast<size_t>(box)].label);
               }
               row = {number, std::move(description)};
             });
  }

  void loadClasses() {
    copyRows("Load classes", "Select * from price_classes order by price_class", "Price_Classes",
             {"price_class", "class_desc"}, [](const Recordset& r, std::vector<Value>& row) {
               row = {r.Fields("price_class"), r.Fields("class_desc")};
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

void UpcTable::prefetch(const Value& upc) const {
  if (const auto bits = claimedKnown_ ? setKey(upc) : std::nullopt) claimed_.prefetch(*bits);
}

void UpcTable::claim(const Value& item, const Value& upc, const Value& status) {
  if (!confirmUPC(upc)) return;
  if (!rows_) rows_ = db_.OpenAppender("Inventory_UPC", {"item_number", "upc_number", "status"});
  // A unique index of the provided file that refuses the row ends the
  // build, as a refused recordset update would.
  row_.resize(3);
  row_[0] = item;
  row_[1] = upc;
  row_[2] = status;
  if (!rows_->Append(std::move(row_))) throw jet::Error(jet::err::kDuplicateKey, rows_->DropReason());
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
    const std::string sourcePath = serverFolder + "mervod.mdb";
    auto source = DBEngine::OpenDatabase(sourcePath, true);
    auto working = DBEngine::OpenDatabase(copy.path().string());
    Build build{*source, sourcePath, *working, settings, choices, progress, {}, {}};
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
