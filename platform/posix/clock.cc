// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <time.h>

namespace platform {
namespace {

// struct tm counts years from 1900 and months from 0, while CalendarTime holds the calendar year
// and a 1-based month. The weekday keeps tm's numbering, where 0 is Sunday.
CalendarTime FromTm(const struct tm& t) {
  CalendarTime c;
  c.year = t.tm_year + 1900;
  c.month = t.tm_mon + 1;
  c.day = t.tm_mday;
  c.hour = t.tm_hour;
  c.minute = t.tm_min;
  c.second = t.tm_sec;
  c.weekday = t.tm_wday;
  return c;
}

}  // namespace

CalendarTime UtcCalendarTime(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm out{};
  // gmtime_r and localtime_r fill the caller's struct instead of shared static storage.
  gmtime_r(&t, &out);
  return FromTm(out);
}

CalendarTime LocalCalendarTime(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm out{};
  localtime_r(&t, &out);
  return FromTm(out);
}

int64_t UnixNow() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace platform
