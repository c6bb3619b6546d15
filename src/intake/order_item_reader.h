// Reads the content of an order file as a sequence of items.
//
// An order file is single-byte text in code page 1252:
// - items are separated by commas and by line ends (CR LF, LF or CR);
// - blanks (spaces and tabs) before an item are skipped, and after an
//   unquoted item they are dropped;
// - an item that begins with a double quote runs to the next double quote,
//   across line ends; the quotes are not part of it, and anything after the
//   closing quote up to the next comma or line end is dropped;
// - two separators in a row, or an empty line, give an empty item;
// - the unquoted text #NULL# gives a null item.
#pragma once

#include <string_view>

namespace intake {

struct OrderItem {
  bool isNull = false;
  // The item's bytes (code page 1252) inside the reader's buffer; empty for
  // an empty or null item.
  std::string_view text;

  // Empty, blanks only, or null: an item that carries nothing.
  bool isBlank() const;
};

class OrderItemReader {
 public:
  // REQUIRES: `content` outlives the reader and the items it returns.
  explicit OrderItemReader(std::string_view content) : content_(content) {}

  // The next item; false at the end of the content.
  bool next(OrderItem& item);

 private:
  // Moves past the separator that ends an item, if any: a comma, or one
  // line end (CR LF counts once).
  void skipSeparator();

  std::string_view content_;
  size_t pos_ = 0;
};

}  // namespace intake
