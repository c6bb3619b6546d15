/*
 * Builds the order report. orderFiles lists the ".rmt" files in name order, and checkFiles passes
 * each one to processFile. processFile writes the file's heading, with the sender looked up
 * through SenderDirectory, and then calls processCustomers. processCustomers reads the file whole
 * and walks its items with OrderItemReader, counting line items under each header. db_ and
 * senders_ are opened at the first parseable file and shared by all the rest. Failures surface as
 * jet::Error carrying the numbers below.
 */
#include "intake/order_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

#include "core/numeric_text.h"
#include "intake/order_file_name.h"
#include "intake/order_item_reader.h"
#include "jet/dao.h"
#include "jet/error.h"
#include "jet/text_codec.h"

namespace intake {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTotalLineItems = QStringLiteral("  Total Line Items: ");

// Runtime error numbers the pass reports besides the engine's own.
constexpr int kSubscriptOutOfRange = 9;
constexpr int kTypeMismatch = 13;
constexpr int kFileNotFound = 53;
constexpr int kFileAccess = 75;
constexpr int kPathNotFound = 76;

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The whole file; the stream is closed before this returns.
std::string readOrderFile(const std::string& path) {
  // Opening at the end lets tellg give the file size for the buffer below.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    // A missing file raises 53; a file that exists but cannot be opened raises 75.
    const bool missing = !std::filesystem::exists(path);
    throw jet::Error(missing ? kFileNotFound : kFileAccess,
                     (missing ? "File not found: " : "Cannot open the order file ") + path);
  }
  std::string content(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(content.data(), static_cast<std::streamsize>(content.size()))) {
    throw jet::Error(kFileAccess, "Cannot read the order file " + path);
  }
  return content;
}

QString decode(std::string_view bytes) {
  return QString::fromStdString(
      jet::decodeCp1252(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}

// Only spaces are trimmed, not tabs: "  note  " becomes "note".
QString trimBlanks(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text[start] == QLatin1Char(' ')) ++start;
  while (end > start && text[end - 1] == QLatin1Char(' ')) --end;
  return text.mid(start, end - start);
}

struct OrderHeader {
  QString customerNumber;  // as written
  QString comment;
};

OrderHeader splitHeader(const QString& item) {
  const qsizetype first = item.indexOf(QLatin1Char('~'));
  const qsizetype second = first < 0 ? -1 : item.indexOf(QLatin1Char('~'), first + 1);
  if (second < 0) {
    throw jet::Error(kSubscriptOutOfRange,
                     "Subscript out of range: the order header \"" + item.toStdString() +
                         "\" does not have two \"~\" separators");
  }
  // For "H123~X~hello~there", first is 4 and second is 6. That gives customer number "123" and
  // comment "hello~there"; the second field is not kept.
  return OrderHeader{item.mid(1, first - 1), item.mid(second + 1)};
}

// The header's customer number as the number the look-up compares with
// c_number: blanks around it, a sign and a decimal part are allowed ("1.0",
// "+12", " 7"). A number that no c_number can equal (a fraction, beyond 32
// bits) finds no customer. Raises error 13 only when no number can be read.
std::optional<int32_t> customerNumberValue(const QString& written) {
  const std::string text = written.toStdString();
  if (!core::isNumericText(text)) {
    throw jet::Error(kTypeMismatch, "Type mismatch: the customer number \"" + text +
                                        "\" of an order header is not a number");
  }
  const double value = core::parseNumericText(text);
  // "1.0" gives 1, while "1.5" gives nothing, so no customer is found. The range test comes before
  // the cast, because casting an out-of-range double to int32_t is undefined.
  if (value != std::trunc(value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

std::vector<std::string> OrderReport::orderFiles(const std::string& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  auto unreadable = [&folder](const std::error_code& error) {
    return jet::Error(kPathNotFound, "Path not found: " + folder + " (" + error.message() + ")");
  };
  if (ec) throw unreadable(ec);
  // Sorted by the lower-cased name, kept beside each name.
  std::vector<std::pair<std::string, std::string>> found;
  // A failed step sets ec and ends the walk.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string key = lowerAscii(name);
    std::error_code typeError;
    // Requiring more than 4 characters drops a name that is exactly ".rmt". A failed type check
    // only leaves that entry out, because it uses its own error_code.
    if (key.size() > 4 && key.ends_with(".rmt") && it->is_regular_file(typeError)) {
      found.emplace_back(std::move(key), std::move(name));
    }
  }
  if (ec) throw unreadable(ec);
  // Pairs sort by the lower-cased key first. Names that differ only in case are then ordered by
  // their original text.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& [key, name] : found) names.push_back(std::move(name));
  return names;
}

void OrderReport::checkFiles() {
  const std::vector<std::string> names = orderFiles(downloadPath_);
  if (names.empty()) {
    // This assigns rather than appends, so the report holds only this line.
    report_ = QStringLiteral("No orders to process.");
    return;
  }
  for (const std::string& name : names) processFile(name);
  report_ += kCrLf + QStringLiteral("End of Orders");
  // The directory holds a reference to the database, so it is released before the database is
  // closed. After a failure, neither is reached, and both go with the OrderReport.
  senders_.reset();
  if (db_) db_->Close();
  db_.reset();
}

void OrderReport::processFile(const std::string& name) {
  const std::optional<OrderFileName> file = parseOrderFileName(name);
  if (!file) {
    // An unparseable name gets a report line without opening the database.
    report_ += QStringLiteral("Not an order file: ") + printableName(name) + kCrLf + kCrLf;
    return;
  }
  if (!db_) {
    db_ = jet::dao::DBEngine::OpenDatabase(databasePath_, true);
    senders_ = std::make_unique<SenderDirectory>(*db_);
  }
  SenderDirectory& senders = *senders_;
  const QString dateTime = QStringLiteral("  Date: ") + file->dateText() + QStringLiteral("  Time: ") +
                           file->timeText();
  const QString number = QString::number(file->senderNumber);
  // A salesperson heading ends with a blank line. A customer heading stays open, and
  // processCustomers finishes it with a line break, the comment and the count.
  if (file->salesperson) {
    const std::optional<QString> salesperson = senders.salespersonName(file->senderNumber);
    report_ += QStringLiteral("Orders received from Salesperson: ") +
               (salesperson ? number + ' ' + *salesperson
                            : QStringLiteral("ERROR - Undefined Salesperson")) +
               dateTime + kCrLf + kCrLf;
  } else {
    const std::optional<QString> customer = senders.customerName(file->senderNumber);
    report_ += QStringLiteral("Order received from Customer: ") +
               (customer ? number + ' ' + *customer : QStringLiteral("ERROR - Undefined Customer")) +
               dateTime;
  }
  processCustomers(name, file->salesperson);
}

void OrderReport::processCustomers(const std::string& name, bool salesperson) {
  // The whole file is read before any item is parsed, and the stream is closed by then.
  const std::string content = readOrderFile(downloadPath_ + name);
  int orderCount = 0;
  int lineItems = 0;
  QString orderLine;
  QString comment;
  // Ends the current order of a salesperson file: its line, and its comment
  // when there is one.
  auto closeOrder = [&] {
    report_ += orderLine;
    report_ += kTotalLineItems;
    report_ += QString::number(lineItems);
    report_ += kCrLf;
    if (!trimBlanks(comment).isEmpty()) {
      report_ += QLatin1String("    ");
      report_ += comment;
      report_ += kCrLf;
      report_ += kCrLf;
    }
  };

  OrderItemReader reader(content);
  OrderItem item;
  while (reader.next(item)) {
    if (item.isBlank()) continue;
    // front() cannot be reached on an empty item, because a blank item was passed over just above.
    // Every non-blank item not starting with "H" counts, including items before the first header.
    if (item.text.front() != 'H') {
      ++lineItems;
      continue;
    }
    // The first header has nothing to close. For items H1~a~c, x, y, H2~b~d, z, the second header
    // closes the first order with 2 line items.
    if (salesperson && orderCount > 0) closeOrder();
    ++orderCount;
    lineItems = 0;
    const OrderHeader header = splitHeader(decode(item.text));
    comment = header.comment;
    if (salesperson) {
      // Only salesperson files parse the header number, so a customer file with a non-numeric
      // number raises nothing.
      const std::optional<int32_t> number = customerNumberValue(header.customerNumber);
      const std::optional<QString> customer =
          number ? senders_->customerName(*number) : std::nullopt;
      // The number is printed as written, so " 7" keeps its blanks while the look-up uses 7.
      orderLine = QStringLiteral("  ") + header.customerNumber + ' ' +
                  customer.value_or(QStringLiteral("ERROR - Undefined Customer"));
    }
  }

  if (salesperson) {
    // The last order is closed here. With no header at all, the line has an empty order part and
    // counts every non-blank item.
    closeOrder();
    report_ += kCrLf + QStringLiteral("Total Salesperson Orders Received: ") +
               QString::number(orderCount) + kCrLf + kCrLf;
  } else {
    // comment and lineItems are overwritten at each header, so a customer file reports only its
    // last order.
    report_ += kCrLf + QStringLiteral("  ") + trimBlanks(comment) + kTotalLineItems +
               QString::number(lineItems) + kCrLf;
  }
}

}  // namespace intake
