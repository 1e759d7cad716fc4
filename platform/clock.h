// SPDX-License-Identifier: MIT
// Calendar time of a moment, in UTC or in the machine's local time zone.
// Thread-safe.
#ifndef VELLUM_PLATFORM_CLOCK_H_
#define VELLUM_PLATFORM_CLOCK_H_

#include <cstdint>

namespace platform {

struct CalendarTime {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
};

// `unix_seconds` counts seconds since 1970-01-01 00:00:00 UTC.
CalendarTime UtcCalendarTime(int64_t unix_seconds);
CalendarTime LocalCalendarTime(int64_t unix_seconds);

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t UnixNow();

}  // namespace platform

#endif  // VELLUM_PLATFORM_CLOCK_H_
