// SPDX-License-Identifier: MIT
#include "cmdserver/time_text.h"

#include <cstdio>

namespace cmdserver {

std::string FormatTimeStamp(const platform::CalendarTime& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  // The weekday is folded into 0..6 even when negative ((-1 % 7 + 7) % 7 = 6, "Sat"), and month
  // 1..12 maps to index 0..11 (12 gives (12 + 11) % 12 = 11, "Dec"); 64 bytes hold the fixed-width
  // text.
  snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", kDays[(t.weekday % 7 + 7) % 7],
           t.day, kMonths[(t.month + 11) % 12], t.year, t.hour, t.minute, t.second);
  return text;
}

std::string FormatHttpDate(int64_t unix_seconds) {
  return FormatTimeStamp(platform::UtcCalendarTime(unix_seconds)) + " GMT";
}

}  // namespace cmdserver
