#include "webupdate/web_content.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/field_format.h"
#include "jet/error.h"

namespace webupdate {

using jet::Value;
using jet::dao::Params;
using jet::dao::Recordset;

namespace {

// The inventory columns an item copy reads, in the order of its select
// list; ItemField names their positions. The first 16 lie where the item's
// values go in kItemColumns, so that a source row becomes the web row in
// place: section2 sits where v_description goes (it is read before the
// description replaces it), Inventory_Onhand where the zero goes, and
// price_subclass, which the web file does not take, comes last.
const char* const kItemSourceColumns[] = {
    "item_number", "upc_number", "sales_category", "Description", "Pack", "Size", "Price1",
    "Retail1", "price_class", "breakable", "Primary_Vendor", "section2",
    "Vendor_ItemNumberAlpha", "Item_Message", "AltDesc", "Inventory_Onhand", "price_subclass"};
enum ItemField {
  kItemNumber, kUpcNumber, kSalesCategory, kDescription, kPack, kSize, kPrice1, kRetail1,
  kPriceClass, kBreakable, kPrimaryVendor, kSection2, kVendorItemNumber, kItemMessage, kAltDesc,
  kInventoryOnhand, kPriceSubclass, kItemFieldCount
};
static_assert(std::size(kItemSourceColumns) == kItemFieldCount);
// The web row's positions of the values a source column becomes.
enum ItemColumn { kVendorDescription = kSection2, kOnHand = kInventoryOnhand, kItemColumnCount = kPriceSubclass };

std::string itemsQuery(bool webItemsOnly) {
  std::string query = "Select ";
  for (const char* column : kItemSourceColumns) {
    if (column != kItemSourceColumns[0]) query += ", ";
    query += column;
  }
  query += " from inventory where ";
  if (webItemsOnly) query += "shortorderform = true and ";
  return query + "not i_inactive and not headingFlag order by sales_category, description, item_number";
}

// The columns each copy writes, in the order its values are given.
const std::vector<std::string> kItemColumns = {
    "item_number", "upc_number", "sales_category", "description", "pack", "item_size", "price1",
    "retail1", "price_class", "breakable", "primary_vendor", "v_description",
    "Vendor_ItemNumberAlpha", "Item_Message", "AltDesc", "inventory_onhand"};
const std::vector<std::string> kCustomerColumns = {"c_number", "c_name",  "c_coname", "c_address",
                                                   "c_city",   "c_state", "c_zip",    "web_password"};
const std::vector<std::string> kDistributorColumns = {
    "d_name", "d_addr1", "d_addr2",     "d_city",   "d_state",     "d_zip",
    "d_phone", "d_fax",  "AllowBroken", "ShowPrice", "ShowHistory", "D_Option"};
const std::vector<std::string> kCategoryColumns = {"sales_category", "category_desc"};
const std::vector<std::string> kPriceClassColumns = {"price_class", "class_desc"};
const std::vector<std::string> kCustomerOrderColumns = {"c_number", "item_number", "qty",
                                                        "delivery_code"};

const Value& emptyText() {
  static const Value empty = Value::text(std::string());
  return empty;
}

// A null or empty value becomes one space, as core::blankIfNull gives it.
void blankInPlace(Value& value) {
  if (value.isNull() || (value.isText() && value.asText().empty())) value = core::blankIfNull(value);
}

// The column keeps its value when the option is on and the item carries
// its letter (a null or empty value then becomes one space); otherwise it
// becomes empty text.
void release(bool option, bool letter, Value& value) {
  if (option && letter) blankInPlace(value);
  else value = emptyText();
}

// A sales category number as a whole number, or false when the value is
// null, not a number or has a fraction.
bool wholeNumber(const Value& v, long long& out) {
  if (v.isNull() || !v.isNumeric()) return false;
  const double d = v.toDouble();
  if (std::nearbyint(d) != d || std::fabs(d) > 1e15) return false;
  out = static_cast<long long>(d);
  return true;
}

std::string shown(const Value& v) {
  const std::string text = core::valueText(v);
  return v.isText() ? "'" + text + "'" : text;
}

}  // namespace

ContentOptions ContentOptions::from(const core::AppSettings& settings) {
  ContentOptions o;
  o.itemMessageOption = settings.itemMessageOption;
  o.altDescOption = settings.altDescOption;
  o.vendorDescOption = settings.vendorDescOption;
  o.vendorItemNumberOption = settings.vendorItemNumberOption;
  o.phoneOverride = settings.phoneOverride;
  for (size_t k = 0; k < o.categoryLabels.size(); ++k) {
    o.categoryLabels[k] = settings.categorySlots[k].label;
  }
  return o;
}

SectionMarks sectionMarks(const Value& section2) {
  SectionMarks marks;
  // Text, the usual kind, is read where it is; a null has no letters.
  if (section2.isNull()) return marks;
  const std::string formatted = section2.isText() ? std::string() : core::valueText(section2);
  for (char c : section2.isText() ? section2.asText() : formatted) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'V': marks.vendor = true; break;
      case 'I': marks.itemNumber = true; break;
      case 'M': marks.message = true; break;
      case 'A': marks.altDesc = true; break;
      default: break;
    }
  }
  return marks;
}

Value webPhone(const Value& source, const std::string& phoneOverride) {
  if (!phoneOverride.empty()) return Value::text(phoneOverride);
  if (!source.isText()) return source;
  // Ten characters, not ten bytes: a code-page letter is one character.
  const QString text = QString::fromStdString(source.asText());
  const QList<uint> chars = text.toUcs4();
  if (chars.size() != 10) return source;
  const auto part = [&chars](qsizetype from, qsizetype count) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + from), count);
  };
  return Value::text((part(0, 3) + QLatin1Char('-') + part(3, 3) + QLatin1Char('-') + part(6, 4)).toStdString());
}

WebContent::WebContent(jet::dao::Database& source, jet::dao::Database& target,
                       ContentOptions options, WebChoices choices, RowCounter rowRead,
                       builders::CopyTally& tally)
    : source_(source),
      target_(target),
      options_(std::move(options)),
      choices_(choices),
      rowRead_(std::move(rowRead)),
      tally_(tally) {}

void WebContent::emptyTables() {
  for (const char* statement :
       {"delete from inventory", "delete from customer", "delete from distributor",
        "delete from sales_categories", "delete from price_classes", "delete from cust_order"}) {
    target_.Execute(statement);
  }
}

namespace {

// Appends rows to one table of the web update file as one append
// statement (an appender), so that a row costs neither a statement nor a
// recordset's AddNew and Update. As in an append query, a row refused for a
// key violation (a unique index of the provided file) is dropped and
// counted; every other refusal ends the build, and the rows appended are
// taken back with the appender.
class TableAppender {
 public:
  TableAppender(jet::dao::Database& db, const std::string& table,
                const std::vector<std::string>& columns, builders::CopyTally& tally)
      : table_(table), tally_(tally) {
    try {
      appender_ = db.OpenAppender(table, columns);
    } catch (const jet::Error& e) {
      if (e.number() != jet::err::kItemNotFound) throw;
      throw missingColumn(db.TableDefs(table), columns);
    }
  }

  void append(const std::vector<Value>& row) {
    if (appender_->Append(row)) return;
    if (dropped_++ == 0) firstDropReason_ = appender_->DropReason();
  }
  // Ends the statement: the rows count from here on.
  void close() {
    appender_->Close();
    tally_.add(table_, appender_->RecordsAffected(), dropped_, firstDropReason_);
  }

 private:
  jet::Error missingColumn(const jet::dao::TableDef& def,
                           const std::vector<std::string>& columns) const {
    for (const std::string& column : columns) {
      const bool present = std::any_of(def.Fields.begin(), def.Fields.end(),
                                       [&column](const jet::dao::Field& f) {
                                         return QString::fromStdString(f.Name).compare(
                                                    QString::fromStdString(column),
                                                    Qt::CaseInsensitive) == 0;
                                       });
      if (!present) {
        return jet::Error(jet::err::kItemNotFound,
                          "Item not found in this collection: the web update file's table " +
                              table_ + " has no column " + column + ".");
      }
    }
    return jet::Error(jet::err::kItemNotFound, "Item not found in this collection.");
  }

  std::string table_;
  builders::CopyTally& tally_;
  std::unique_ptr<jet::dao::Appender> appender_;
  int64_t dropped_ = 0;
  std::string firstDropReason_;
};

}  // namespace

void WebContent::copy(const std::string& query, const std::string& table,
                      const std::vector<std::string>& columns, const RowFiller& fill) {
  TableAppender target(target_, table, columns, tally_);
  auto rs = source_.OpenRecordset(query, {}, true);
  // One row of values, refilled for every source row: its texts keep their
  // buffers from row to row.
  std::vector<Value> row(columns.size());
  int64_t read = 0;
  for (; !rs->Eof(); rs->MoveNext()) {
    rowRead_(++read);
    if (fill(*rs, row)) target.append(row);
  }
  target.close();
  rs->Close();
}

bool WebContent::sameOrder(Recordset& rs, std::vector<Value>& row) {
  const size_t columns = row.size();
  rs.SwapFields(row);
  row.resize(columns);
  return true;
}

const std::optional<Value>& WebContent::vendorDescription(const Value& primaryVendor) {
  static const std::optional<Value> none;
  // An item without a vendor number has no vendor; the look-up would be
  // malformed.
  if (primaryVendor.isNull()) return none;
  // The vendor table does not change during a build: each number is looked
  // up once.
  const bool cacheable = primaryVendor.isNumeric();
  if (cacheable) {
    const auto known = vendors_.find(primaryVendor.toDouble());
    if (known != vendors_.end()) return known->second;
  }
  auto vendor =
      source_.OpenRecordset("Select * from vendor where primary_vendor = ?", {primaryVendor}, true);
  std::optional<Value> description;
  if (!vendor->Eof()) description = vendor->Fields("v_description");
  vendor->Close();
  if (!cacheable) {
    uncached_ = std::move(description);
    return uncached_;
  }
  return vendors_.emplace(primaryVendor.toDouble(), std::move(description)).first->second;
}

void WebContent::copyItems() {
  copy(itemsQuery(choices_.webItemsOnly), "Inventory", kItemColumns,
       [this](Recordset& rs, std::vector<Value>& row) {
    // The source row's values are taken, not copied: the row becomes the
    // web row in place (see kItemSourceColumns).
    rs.SwapFields(row);
    row.resize(kItemColumnCount);
    const Value& category = row[kSalesCategory];
    long long k = 0;
    if (category.isNull()) {
      throw jet::Error(kNullCategory, "Item " + core::valueText(row[kItemNumber]) +
                                          " has no sales category; only items of sales "
                                          "categories 1 to 12 can be published.");
    }
    if (!wholeNumber(category, k) || k < 1 || k > 12) {
      throw jet::Error(kNoCategoryBox, "Item " + core::valueText(row[kItemNumber]) +
                                           " has sales category " + shown(category) +
                                           "; only items of sales categories 1 to 12 can be "
                                           "published.");
    }
    if (!choices_.categories[static_cast<size_t>(k - 1)]) return false;
    const SectionMarks marks = sectionMarks(row[kSection2]);
    // The look-up runs for every published item, whatever the options, so
    // that a missing vendor table fails every build alike.
    const std::optional<Value>& vendor = vendorDescription(row[kPrimaryVendor]);
    blankInPlace(row[kDescription]);
    blankInPlace(row[kSize]);
    if (!choices_.allowBroken) row[kBreakable] = Value::boolean(false);
    if (vendor && options_.vendorDescOption && marks.vendor) {
      row[kVendorDescription] = core::blankIfNull(*vendor);
    } else {
      row[kVendorDescription] = emptyText();
    }
    release(options_.vendorItemNumberOption, marks.itemNumber, row[kVendorItemNumber]);
    release(options_.itemMessageOption, marks.message, row[kItemMessage]);
    release(options_.altDescOption, marks.altDesc, row[kAltDesc]);
    row[kOnHand] = Value::longInt(0);
    return true;
  });
}

void WebContent::copyCustomers() {
  copy("Select c_number, c_name, c_coname, c_address, c_city, c_state, c_zip, c_password from "
       "customer where len(c_password) > 0 order by c_number",
       "Customer", kCustomerColumns, sameOrder);
}

void WebContent::writeDistributor() {
  auto rs = source_.OpenRecordset("Select * from distributor", {}, true);
  if (rs->Eof()) {
    throw jet::Error(kNoDistributorRow,
                     "No current record: the distributor table of the distributor database is "
                     "empty, so the web shop would have no distributor details.");
  }
  TableAppender target(target_, "Distributor", kDistributorColumns, tally_);
  target.append({rs->Fields("d_name"), rs->Fields("d_addr1"), rs->Fields("d_addr2"),
                 rs->Fields("d_city"), rs->Fields("d_state"), rs->Fields("d_zip"),
                 webPhone(rs->Fields("d_phone"), options_.phoneOverride), rs->Fields("d_fax"),
                 Value::integer(choices_.allowBroken ? 1 : 0), Value::integer(0),
                 Value::integer(0), emptyText()});
  target.close();
  rs->Close();
}

void WebContent::copySalesCategories() {
  copy("Select * from sales_categories order by sales_category", "Sales_Categories",
       kCategoryColumns, [this](Recordset& rs, std::vector<Value>& row) {
         const Value& number = rs.Fields("sales_category");
         Value description = rs.Fields("category_desc");
         long long n = 0;
         if (!number.isNull()) {
           if (!wholeNumber(number, n) || n < 0 || n > 12) {
             throw jet::Error(kCategoryOutOfRange,
                              "Sales category " + shown(number) +
                                  " is outside 0 to 12; the web update has no place for it.");
           }
           if (n >= 1 && !options_.categoryLabels[static_cast<size_t>(n - 1)].empty()) {
             description = Value::text(options_.categoryLabels[static_cast<size_t>(n - 1)]);
           }
         }
         row = {number, description};
         return true;
       });
}

void WebContent::copyPriceClasses() {
  copy("Select * from price_classes order by price_class", "Price_Classes", kPriceClassColumns,
       [](Recordset& rs, std::vector<Value>& row) {
         row = {rs.Fields("price_class"), rs.Fields("class_desc")};
         return true;
       });
}

void WebContent::copyCustomerOrders() {
  copy("Select * from cust_order order by c_number", "Cust_Order", kCustomerOrderColumns,
       [](Recordset& rs, std::vector<Value>& row) {
         row = {rs.Fields("c_number"), rs.Fields("item_number"), rs.Fields("qty"),
                rs.Fields("delivery_code")};
         return true;
       });
}

}  // namespace webupdate
