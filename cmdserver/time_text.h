// SPDX-License-Identifier: MIT
// The server's two time formats, with English day and month names whatever
// the process locale. Thread-safe.
#ifndef VELLUM_CMDSERVER_TIME_TEXT_H_
#define VELLUM_CMDSERVER_TIME_TEXT_H_

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace cmdserver {

// "%a, %d %b %Y %H:%M:%S", e.g. "Tue, 05 Mar 2024 09:07:02".
std::string FormatTimeStamp(const platform::CalendarTime& time);

// The HTTP date of a moment: "%a, %d %b %Y %H:%M:%S GMT" in UTC.
std::string FormatHttpDate(int64_t unix_seconds);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_TIME_TEXT_H_
