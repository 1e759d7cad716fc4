// SPDX-License-Identifier: MIT
#include "accounts/clock.h"

#include <condition_variable>
#include <mutex>

namespace accounts {
namespace {

class RealClock : public Clock {
 public:
  int64_t Now() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  // A fresh mutex and condition variable are made on each call and nothing ever notifies them, and
  // the predicate is always false, so the wait ends only when `delay` runs out or `stop` is
  // requested. Concurrent sleeps share no state.
  bool Sleep(std::chrono::milliseconds delay, std::stop_token stop) override {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_for(lock, stop, delay, [] { return false; });
    return !stop.stop_requested();
  }
};

}  // namespace

Clock& SystemClock() {
  // The clock is allocated once and never deleted, so the returned reference stays valid for the
  // whole process. The function-local static is initialised once, even when several threads make
  // the first call.
  static RealClock* clock = new RealClock;
  return *clock;
}

}  // namespace accounts
