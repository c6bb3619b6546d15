/*
 * Helpers for the names of order files. parseOrderFileName reads a fixed-position layout of
 * sender, kind, date and time, and accepts a name only when every field is all digits.
 * isPlainFileName refuses names with separators, control bytes or "..", localOrderName gives the
 * local name for a remote one, and printableName turns a name into text fit to show in a log.
 */
#include "intake/order_file_name.h"

#include <initializer_list>

namespace intake {

namespace {

bool allDigits(const QString& text) {
  for (QChar c : text) {
    // Compares each UTF-16 unit with ASCII '0' to '9' only, so digits of other scripts fail. An
    // empty text would pass, but the length check keeps every field non-empty.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

}  // namespace

QString OrderFileName::dateText() const { return month + '-' + day + '-' + year; }

QString OrderFileName::timeText() const { return hour + ':' + minute + ':' + second; }

std::optional<OrderFileName> parseOrderFileName(std::string_view name) {
  const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // At least 24 characters are needed, since the seconds field ends at position 24; any text after
  // that is ignored. Positions 7, 9 and 18 are never read.
  if (text.size() < 24) return std::nullopt;
  // Character positions of the layout are 1-based; mid() counts from 0.
  auto field = [&text](int position, int length) { return text.mid(position - 1, length); };
  const QString sender = field(1, 6);
  const QString kind = field(8, 1);
  OrderFileName parsed;
  parsed.year = field(10, 4);
  parsed.month = field(14, 2);
  parsed.day = field(16, 2);
  parsed.hour = field(19, 2);
  parsed.minute = field(21, 2);
  parsed.second = field(23, 2);
  for (const QString* number : std::initializer_list<const QString*>{&sender, &kind, &parsed.year, &parsed.month, &parsed.day,
                                &parsed.hour, &parsed.minute, &parsed.second}) {
    if (!allDigits(*number)) return std::nullopt;
  }
  parsed.senderNumber = sender.toInt();
  // salesperson is true only for kind "0"; any other digit leaves it false.
  parsed.salesperson = kind == QLatin1String("0");
  return parsed;
}

bool isPlainFileName(std::string_view name) {
  // A ".." anywhere is refused, so "a..b" fails too. Together with the separator check below, this
  // keeps the name from pointing outside its folder.
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string localOrderName(std::string_view remoteName) {
  std::string local(remoteName);
  // Only a trailing upper-case "WEB" is swapped: "X.WEB" becomes "X.rmt", while "x.web" stays as
  // it is.
  if (local.size() >= 3 && local.compare(local.size() - 3, 3, "WEB") == 0) {
    local.replace(local.size() - 3, 3, "rmt");
  }
  return local;
}

QString printableName(std::string_view name) {
  QString shown = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  for (QChar& c : shown) {
    // Replaces control characters one UTF-16 unit at a time, so the text keeps its length. Invalid
    // UTF-8 has already been turned into replacement characters by fromUtf8.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
  }
  return shown;
}

}  // namespace intake
