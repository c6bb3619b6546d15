/*
 * Splits an order file's content into items with a single cursor, pos_. next reads one quoted or
 * unquoted item, and skipSeparator then steps over the comma or line end that ended it.
 */
#include "intake/order_item_reader.h"

namespace intake {

namespace {

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }
bool isItemEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }

}  // namespace

bool OrderItem::isBlank() const {
  if (isNull) return true;
  for (char c : text) {
    if (!isBlankChar(c)) return false;
  }
  return true;
}

void OrderItemReader::skipSeparator() {
  if (pos_ >= content_.size()) return;
  const char c = content_[pos_++];
  // CR LF counts as one separator, so a Windows line end gives no extra empty item.
  if (c == '\r' && pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
}

bool OrderItemReader::next(OrderItem& item) {
  // A trailing separator yields no final empty item: "a," gives only "a", because pos_ reaches the
  // end after the comma.
  if (pos_ >= content_.size()) return false;
  while (pos_ < content_.size() && isBlankChar(content_[pos_])) ++pos_;
  item = OrderItem{};
  if (pos_ < content_.size() && content_[pos_] == '"') {
    const size_t start = pos_ + 1;
    size_t close = content_.find('"', start);
    // A quote that is never closed takes the rest of the content as the item.
    if (close == std::string_view::npos) close = content_.size();
    item.text = content_.substr(start, close - start);
    pos_ = close < content_.size() ? close + 1 : close;
    while (pos_ < content_.size() && !isItemEnd(content_[pos_])) ++pos_;
  } else {
    const size_t start = pos_;
    while (pos_ < content_.size() && !isItemEnd(content_[pos_])) ++pos_;
    size_t end = pos_;
    while (end > start && isBlankChar(content_[end - 1])) --end;
    item.text = content_.substr(start, end - start);
    // Only unquoted text that reads exactly #NULL# after trailing blanks are dropped is null; a
    // quoted "#NULL#" stays text.
    if (item.text == "#NULL#") {
      item.isNull = true;
      item.text = {};
    }
  }
  skipSeparator();
  return true;
}

}  // namespace intake
