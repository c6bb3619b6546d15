/*
 * Converts between date literal text and Jet's day count. parseDateLiteral trims blanks, splits a
 * time off after the first blank, reads the parts as numbers through numbers(), checks them, and
 * maps the civil date to days from 1970 with daysFromCivil before moving to the 1899-12-30 epoch.
 * formatDate runs the other way through civilFromDays. In both directions the time of day is the
 * fraction of a day.
 */
#include "jet/sql/date_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace jet::sql {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// well-known civil calendar algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so February and its leap day fall at the end of the year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Floors the division for negative years, so each 400-year era of 146097 days starts at a
  // multiple of 400.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1; (153*mp+2)/5 gives month starts 0, 31, 61 for March,
  // April, May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 days separate 0000-03-01 from 1970-01-01; for 1970-01-01, era 4 and doe 135080 give
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kJetEpoch = -25569;

bool validDate(int64_t y, unsigned m, unsigned d) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years below 100 are refused even in ISO form, so "0050-01-01" is not a date.
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // February gains a 29th day in leap years: 2000 qualifies by the 400 rule, 1900 does not.
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Splits "12/31/2012" or "10:30:00" into numbers at any of `separators`.
std::optional<std::vector<int64_t>> numbers(std::string_view s, std::string_view separators) {
  std::vector<int64_t> out;
  int64_t current = 0;
  int digits = 0;
  for (char c : s) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // A fifth digit in one number rejects the text, so no part exceeds 9999.
      if (++digits > 4) return std::nullopt;
      current = current * 10 + (c - '0');
    } else if (separators.find(c) != std::string_view::npos && digits > 0) {
      out.push_back(current);
      current = 0;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // An empty text or a trailing separator, as in "10:30:", fails here.
  if (digits == 0) return std::nullopt;
  out.push_back(current);
  return out;
}

std::optional<double> parseTime(std::string_view s) {
  bool pm = false;
  bool am = false;
  // Removes a case-insensitive suffix and the blanks before it, and sets the flag when the suffix
  // was there.
  auto strip = [&](std::string_view suffix, bool& flag) {
    if (s.size() >= suffix.size()) {
      std::string tail(s.substr(s.size() - suffix.size()));
      for (auto& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (tail == suffix) {
        flag = true;
        s = s.substr(0, s.size() - suffix.size());
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      }
    }
  };
  strip("PM", pm);
  strip("AM", am);
  auto parts = numbers(s, ":");
  if (!parts || parts->size() < 2 || parts->size() > 3) return std::nullopt;
  int64_t h = (*parts)[0];
  const int64_t mi = (*parts)[1];
  const int64_t se = parts->size() == 3 ? (*parts)[2] : 0;
  // With AM or PM the hour must be 1 to 12; 12 PM stays 12 and 12 AM becomes 0.
  if ((pm || am) && (h < 1 || h > 12)) return std::nullopt;
  if (pm && h != 12) h += 12;
  if (am && h == 12) h = 0;
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  // "15:30:12" gives 55812 / 86400, about 0.646.
  return static_cast<double>(h * 3600 + mi * 60 + se) / 86400.0;
}

}  // namespace

std::optional<DateTime> parseDateLiteral(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view datePart = text;
  std::string_view timePart;
  // Only the first blank splits, so "4/14/2012 3:30 PM" leaves "3:30 PM" as the time.
  const size_t blank = text.find(' ');
  if (blank != std::string_view::npos) {
    datePart = text.substr(0, blank);
    timePart = text.substr(blank + 1);
  }
  double fraction = 0;
  // A lone time such as "10:30" yields only the fraction, with day number 0.
  if (datePart.find(':') != std::string_view::npos && timePart.empty()) {
    auto t = parseTime(datePart);
    if (!t) return std::nullopt;
    return DateTime{*t};
  }
  if (!timePart.empty()) {
    auto t = parseTime(timePart);
    if (!t) return std::nullopt;
    fraction = *t;
  }
  // A hyphen anywhere picks ISO year-month-day order; otherwise slashes and month-day-year order
  // apply.
  auto parts = numbers(datePart, datePart.find('-') != std::string_view::npos ? "-" : "/");
  if (!parts || parts->size() != 3) return std::nullopt;
  int64_t y;
  unsigned m;
  unsigned d;
  if (datePart.find('-') != std::string_view::npos) {
    y = (*parts)[0];
    m = static_cast<unsigned>((*parts)[1]);
    d = static_cast<unsigned>((*parts)[2]);
  } else {
    m = static_cast<unsigned>((*parts)[0]);
    d = static_cast<unsigned>((*parts)[1]);
    y = (*parts)[2];
    // Three- and four-digit years are kept as written, so "1/1/150" is year 150.
    if (y < 30) y += 2000;
    else if (y < 100) y += 1900;
  }
  if (!validDate(y, m, d)) return std::nullopt;
  // 1899-12-30 becomes 0 and 1900-01-01 becomes 2.
  return DateTime{static_cast<double>(daysFromCivil(y, m, d) - kJetEpoch) + fraction};
}

std::string formatDate(DateTime value) {
  const double whole = std::floor(value.days);
  // Jet keeps the time positive for dates before the epoch: -1.25 is
  // 1899-12-29 06:00, so the fraction is |days - trunc(days)|.
  const double dayNumber = value.days < 0 ? std::ceil(value.days) : whole;
  const double fraction = std::fabs(value.days - dayNumber);
  // Rounds to the nearest second; a time within half a second of midnight reaches 86400 and moves
  // to the next day.
  auto seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
  int64_t dayShift = 0;
  if (seconds >= 86400) {
    seconds -= 86400;
    dayShift = 1;
  }
  std::string out;
  // A value on day 0 with a time shows only the time; day 0 with no time still prints 12/30/1899.
  if (dayNumber != 0 || seconds == 0) {
    int64_t y;
    unsigned m;
    unsigned d;
    civilFromDays(static_cast<int64_t>(dayNumber) + dayShift + kJetEpoch, y, m, d);
    out = std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
  }
  if (seconds != 0) {
    char buf[48];
    // The hour is not padded, so 3 hours, 5 minutes and 9 seconds print as "3:05:09".
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace jet::sql
