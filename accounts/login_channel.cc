// SPDX-License-Identifier: MIT
#include "accounts/login_channel.h"

#include "common/random_token.h"

namespace accounts {

LoginChannel::LoginChannel() : session_(common::RandomHexToken(16)) {}

void LoginChannel::Post(DialogEvent event) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // After Close, posted events are dropped without notice.
    if (closed_) return;
    events_.push_back(std::move(event));
  }
  // The notification comes after the lock is released, so a woken waiter need not block on `mu_`.
  events_cv_.notify_all();
}

std::optional<DialogEvent> LoginChannel::Next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // Next ignores `closed_`: queued events are still delivered after Close, and Close does not wake
  // this wait, so only an event or the timeout ends it.
  if (!events_cv_.wait_for(lock, timeout, [this] { return !events_.empty(); }))
    return std::nullopt;
  DialogEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void LoginChannel::Call(std::string json) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return;
    calls_.push_back(std::move(json));
  }
  calls_cv_.notify_all();
}

std::vector<std::string> LoginChannel::TakeCalls(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mu_);
  // A poll counts as waiting for the whole time it is parked here, so PageConnected is true
  // meanwhile.
  ++polls_waiting_;
  calls_cv_.wait_for(lock, wait, [this] { return closed_ || !calls_.empty(); });
  --polls_waiting_;
  // The end time is recorded even when the poll returns empty on a timeout or on Close.
  last_poll_end_ = std::chrono::steady_clock::now();
  std::vector<std::string> calls;
  // Swapping empties the queue in one step, so every pending call goes to this one poll.
  calls.swap(calls_);
  return calls;
}

bool LoginChannel::PageConnected(std::chrono::milliseconds grace) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (polls_waiting_ > 0) return true;
  // For example, with a grace of 2 s, a poll that ended 1.5 s ago gives true. A page that has
  // never polled gives false.
  return last_poll_end_ && std::chrono::steady_clock::now() - *last_poll_end_ <= grace;
}

bool LoginChannel::PageEverConnected() const {
  std::lock_guard<std::mutex> lock(mu_);
  // This stays true once any poll has started, even after that poll has ended.
  return polls_waiting_ > 0 || last_poll_end_.has_value();
}

void LoginChannel::Close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  // Only polls are woken. Threads waiting in Next keep waiting until an event arrives or their
  // timeout runs out.
  calls_cv_.notify_all();
}

bool LoginChannel::closed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

}  // namespace accounts
