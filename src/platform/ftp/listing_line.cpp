/*
 * Turns single lines of a folder listing into FtpEntry values. parseListLine picks a layout by the
 * first character: a digit means the DOS/IIS layout, and anything else is tried as Unix "ls -l".
 * parseMlsdLine reads MLSD fact lists. All three parsers share the same blank splitter, digit
 * readers and date formatters, so every entry's dateText has the form "YYYY-MM-DD" or "YYYY-MM-DD
 * HH:MM". The parsers keep no state; the caller supplies today's date for Unix lines that give no
 * year.
 */
#include "platform/ftp/listing_line.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

// A blank-separated word, plus its end offset, so that a parser can take the rest of the line
// verbatim from there.
struct Token {
  std::string_view text;
  std::size_t end = 0;  // offset just past the token in the line
};

// Splits on spaces only, collapsing runs of them, and stops after maxTokens words so the name is
// never split; "a  b c" with maxTokens 2 gives "a" (end 1) and "b" (end 4).
std::vector<Token> tokenize(std::string_view line, std::size_t maxTokens) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (tokens.size() < maxTokens) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    tokens.push_back({line.substr(start, i - start), i});
  }
  return tokens;
}

// Empty text gives false, so a missing field never reads as 0.
bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Expects digits checked by isDigits; "0315" gives 315.
int toInt(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Works like toInt but in a double, so a size such as 5000000000 is kept.
double toSize(std::string_view digits) {
  double value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// 1..12 for an English month abbreviation in any case, else 0.
int monthNumber(std::string_view text) {
  // Lower case and compared with the lowered input, so "Dec", "DEC" and "dec" all give 12.
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (text.size() != 3) return 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i) {
      same = same && std::tolower(static_cast<unsigned char>(text[i])) == kMonths[m][i];
    }
    if (same) return static_cast<int>(m) + 1;
  }
  return 0;
}

// "H:MM" or "HH:MM", 24-hour.
bool parseClock(std::string_view text, int& hour, int& minute) {
  auto colon = text.find(':');
  // The colon must sit at offset 1 or 2, with exactly two minute digits after it: "3:00" and
  // "03:00" pass, while "003:00" and "3:0" fail. An AM/PM suffix must be removed before this call.
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
  std::string_view h = text.substr(0, colon);
  std::string_view m = text.substr(colon + 1);
  if (!isDigits(h) || !isDigits(m) || m.size() != 2) return false;
  hour = toInt(h);
  minute = toInt(m);
  return hour < 24 && minute < 60;
}

std::string dateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::string dateTimeText(int year, int month, int day, int hour, int minute) {
  char text[8];
  // Callers pass an hour below 24 and a minute below 60, so " HH:MM" fits; (2025,12,15,3,0) gives
  // "2025-12-15 03:00".
  std::snprintf(text, sizeof text, " %02d:%02d", hour, minute);
  return dateText(year, month, day) + text;
}

bool isSelfOrParent(std::string_view name) { return name == "." || name == ".."; }

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Unix "ls -l". The fields are found around the date, since the columns
// before it vary (group missing, numeric owners).
std::optional<FtpEntry> parseUnixLine(std::string_view line, const CalendarDate& today) {
  static constexpr std::string_view kTypes = "-dlbcps";
  // The first character is the ls file type, so "total 12" fails here; lines shorter than the mode
  // column fail too.
  if (line.size() < 10 || kTypes.find(line[0]) == std::string_view::npos) return std::nullopt;
  std::vector<Token> tokens = tokenize(line, 9);
  // Searches for a month token that follows a digit-only size and precedes a digit-only day,
  // because the earlier columns vary. In "-rw-r--r-- 1 owner group 1234 Dec 15 03:00 name" the
  // match is at m=5, with the size at 4.
  for (std::size_t m = 2; m + 2 < tokens.size(); ++m) {
    int month = monthNumber(tokens[m].text);
    if (month == 0 || !isDigits(tokens[m - 1].text) || !isDigits(tokens[m + 1].text)) continue;
    int day = toInt(tokens[m + 1].text);
    if (day < 1 || day > 31) continue;

    std::string_view yearOrClock = tokens[m + 2].text;
    std::string date;
    int hour = 0;
    int minute = 0;
    // A four-digit year replaces the clock, so the date has no time of day.
    if (yearOrClock.size() == 4 && isDigits(yearOrClock)) {
      date = dateText(toInt(yearOrClock), month, day);
    } else if (parseClock(yearOrClock, hour, minute)) {
      // A month and day after tomorrow belongs to last year. With today 2025-01-10, "Dec 15"
      // becomes 2024-12-15, "Jan 11" stays in 2025 and "Jan 12" goes to 2024.
      bool afterToday = month > today.month || (month == today.month && day > today.day + 1);
      date = dateTimeText(afterToday ? today.year - 1 : today.year, month, day, hour, minute);
    } else {
      continue;
    }

    // The name starts after the single blank that follows the date, so
    // names keep their inner and leading blanks.
    std::size_t nameStart = tokens[m + 2].end + 1;
    if (nameStart >= line.size()) return std::nullopt;
    std::string_view name = line.substr(nameStart);
    // For a symlink, the " -> target" part is cut off, leaving the link's own name.
    if (line[0] == 'l') name = name.substr(0, name.find(" -> "));
    if (name.empty() || isSelfOrParent(name)) return std::nullopt;
    // Folders get size 0; other entries take the token just before the month.
    return FtpEntry{line[0] == 'd', line[0] == 'd' ? 0 : toSize(tokens[m - 1].text), date,
                    std::string(name)};
  }
  return std::nullopt;
}

// DOS/IIS: "MM-DD-YY  HH:MMAM  <DIR>|size  name"; the year may have four
// digits and the clock may be 24-hour without AM/PM.
std::optional<FtpEntry> parseDosLine(std::string_view line) {
  // Only three tokens are needed (date, clock, and <DIR> or a size); the name is then read from
  // the line itself.
  std::vector<Token> tokens = tokenize(line, 3);
  if (tokens.size() < 3) return std::nullopt;

  std::string_view date = tokens[0].text;
  // Eight characters for "MM-DD-YY" or ten for "MM-DD-YYYY", with the dashes at offsets 2 and 5.
  if (date.size() != 8 && date.size() != 10) return std::nullopt;
  if (date[2] != '-' || date[5] != '-') return std::nullopt;
  std::string_view monthText = date.substr(0, 2);
  std::string_view dayText = date.substr(3, 2);
  std::string_view yearText = date.substr(6);
  if (!isDigits(monthText) || !isDigits(dayText) || !isDigits(yearText)) return std::nullopt;
  int month = toInt(monthText);
  int day = toInt(dayText);
  int year = toInt(yearText);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Two-digit years: 70-99 are the 1900s, 00-69 the 2000s.
  if (yearText.size() == 2) year += year < 70 ? 2000 : 1900;

  std::string_view clock = tokens[1].text;
  bool pm = false;
  bool twelveHour = false;
  if (clock.size() > 2) {
    std::string_view suffix = clock.substr(clock.size() - 2);
    if (suffix == "AM" || suffix == "am" || suffix == "PM" || suffix == "pm") {
      twelveHour = true;
      pm = suffix[0] == 'P' || suffix[0] == 'p';
      clock.remove_suffix(2);
    }
  }
  int hour = 0;
  int minute = 0;
  if (!parseClock(clock, hour, minute)) return std::nullopt;
  if (twelveHour) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // Converts to 24-hour time: 12AM gives 0, 12PM gives 12 and 3PM gives 15.
    hour = hour % 12 + (pm ? 12 : 0);
  }

  bool isFolder = tokens[2].text == "<DIR>";
  if (!isFolder && !isDigits(tokens[2].text)) return std::nullopt;
  // Every blank before the name is skipped, so a name's leading blanks are lost here, unlike in
  // Unix lines.
  std::size_t nameStart = tokens[2].end;
  while (nameStart < line.size() && line[nameStart] == ' ') ++nameStart;
  std::string_view name = line.substr(nameStart);
  if (name.empty() || isSelfOrParent(name)) return std::nullopt;
  return FtpEntry{isFolder, isFolder ? 0 : toSize(tokens[2].text),
                  dateTimeText(year, month, day, hour, minute), std::string(name)};
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "YYYYMMDDHHMMSS[.sss]" to "YYYY-MM-DD HH:MM"; empty when malformed.
std::string mlsdTimeText(std::string_view value) {
  // Reads only the first 12 of the 14 required digits, dropping the seconds and any fraction:
  // "20251215030005.123" gives "2025-12-15 03:00". The time is kept in UTC as sent.
  if (value.size() < 14 || !isDigits(value.substr(0, 14))) return {};
  int month = toInt(value.substr(4, 2));
  int day = toInt(value.substr(6, 2));
  int hour = toInt(value.substr(8, 2));
  int minute = toInt(value.substr(10, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return {};
  return dateTimeText(toInt(value.substr(0, 4)), month, day, hour, minute);
}

}  // namespace

std::optional<FtpEntry> parseListLine(std::string_view line, const CalendarDate& today) {
  line = withoutCarriageReturn(line);
  if (line.empty()) return std::nullopt;
  if (std::isdigit(static_cast<unsigned char>(line[0]))) return parseDosLine(line);
  return parseUnixLine(line, today);
}

std::optional<FtpEntry> parseMlsdLine(std::string_view line) {
  line = withoutCarriageReturn(line);
  // The first space ends the facts, so names may hold spaces; a line with nothing after that space
  // gives nothing.
  auto space = line.find(' ');
  if (space == std::string_view::npos || space + 1 >= line.size()) return std::nullopt;
  std::string_view facts = line.substr(0, space);
  FtpEntry entry;
  entry.name = std::string(line.substr(space + 1));
  bool typeKnown = false;

  while (!facts.empty()) {
    auto semicolon = facts.find(';');
    std::string_view fact = facts.substr(0, semicolon);
    // Takes one fact per pass; the ';' before the name leaves facts empty and ends the loop, and a
    // fact without "=" is skipped.
    facts = semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
    auto equals = fact.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = fact.substr(0, equals);
    std::string_view value = fact.substr(equals + 1);
    if (equalsNoCase(key, "type")) {
      if (equalsNoCase(value, "cdir") || equalsNoCase(value, "pdir")) return std::nullopt;
      // Any type other than dir, such as file, counts as not a folder.
      entry.isFolder = equalsNoCase(value, "dir");
      typeKnown = true;
    } else if (equalsNoCase(key, "size") && isDigits(value)) {
      entry.size = toSize(value);
    } else if (equalsNoCase(key, "modify")) {
      entry.dateText = mlsdTimeText(value);
    }
  }
  // A line without a type fact gives nothing; a folder's size is forced to 0 even when the server
  // sent one.
  if (!typeKnown || isSelfOrParent(entry.name)) return std::nullopt;
  if (entry.isFolder) entry.size = 0;
  return entry;
}

}  // namespace platform
