// The time of day of the scheduled web upload, as the schedule lists give
// it: hour "01" to "12", minute "00" to "59", "AM" or "PM".
#pragma once

#include <QTime>

namespace mainwindow {

struct ScheduledTime {
  int hour12 = 3;  // 1 to 12
  int minute = 0;  // 0 to 59
  bool pm = false;

  // 12 AM is midnight (0), 12 PM noon (720).
  int minutesSinceMidnight() const { return (hour12 % 12 + (pm ? 12 : 0)) * 60 + minute; }

  // True when `now`, in whole hours and minutes, is at or after this time of
  // the same day. Midnight has therefore always passed.
  bool isDue(const QTime& now) const {
    return now.hour() * 60 + now.minute() >= minutesSinceMidnight();
  }
};

}  // namespace mainwindow
