// SPDX-License-Identifier: MIT
// The time source of the sign-in logic and its background threads, so that
// tests can run the refresh timing without waiting. Implementations are
// thread-safe.
#ifndef VELLUM_ACCOUNTS_CLOCK_H_
#define VELLUM_ACCOUNTS_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace accounts {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t Now() = 0;
  // Waits `delay`; returns early, with false, once `stop` is requested.
  virtual bool Sleep(std::chrono::milliseconds delay, std::stop_token stop) = 0;
};

// The real clock. Lives for the whole process.
Clock& SystemClock();

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_CLOCK_H_
