// SPDX-License-Identifier: MIT
#include "cmdserver/page_channel.h"

#include "common/random_token.h"

namespace cmdserver {

// The value is copied out, so the caller's string outlives the event.
std::string PageEvent::Get(std::string_view field) const {
  auto it = fields.find(field);
  return it == fields.end() ? std::string() : it->second;
}

PageChannel::PageChannel(std::string window)
    : window_(std::move(window)), id_(common::RandomHexToken(16)) {}

// Numbering and queuing happen under the same lock, so numbers follow queue order; a closed
// channel returns 0, which never numbers a call because next_seq_ starts at 1.
uint64_t PageChannel::Call(std::string_view call, const common::JsonObject& args,
                           std::string_view latest) {
  uint64_t seq;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return 0;
    seq = next_seq_++;
    common::JsonObject head;
    head.Number("seq", static_cast<int64_t>(seq)).Text("call", call);
    std::string json = "{" + head.Members();
    // seq and call come first; args' members follow after a comma only when there are some, so
    // empty args leave no stray comma.
    if (!args.Members().empty()) json += "," + args.Members();
    json += "}";
    // At most one pending call holds a given key, since each keyed call removes the earlier one;
    // the newest state goes to the back with a fresh, higher number.
    if (!latest.empty()) {
      for (auto it = calls_.begin(); it != calls_.end(); ++it) {
        if (it->latest == latest) {
          calls_.erase(it);
          break;
        }
      }
    }
    // Dropping before pushing keeps the queue at most kMaxPendingCalls long; a page that fell that
    // far behind never sees the dropped calls.
    if (calls_.size() >= kMaxPendingCalls) calls_.pop_front();
    calls_.push_back({seq, std::string(latest), std::move(json)});
  }
  // Notified after the lock is released, so woken polls do not at once block on mu_.
  calls_cv_.notify_all();
  return seq;
}

std::vector<std::string> PageChannel::TakeCalls(uint64_t after, std::chrono::milliseconds wait) {
  // Numbers grow from front to back, so the pruning loop stops at the first call above `after`;
  // calls leave the queue on the next poll, not when handed out, which lets a lost answer be sent
  // again. Example: queue 4, 5, 6 with after = 5 leaves only 6.
  std::unique_lock<std::mutex> lock(mu_);
  while (!calls_.empty() && calls_.front().seq <= after) calls_.pop_front();
  ++polls_waiting_;
  calls_cv_.wait_for(lock, wait, [this, after] {
    return closed_ || (!calls_.empty() && calls_.back().seq > after);
  });
  --polls_waiting_;
  // Recorded on a timeout as well, so a page whose poll simply ran out still counts as connected
  // within the grace period.
  last_poll_end_ = std::chrono::steady_clock::now();
  std::vector<std::string> taken;
  for (const PendingCall& c : calls_) {
    if (c.seq > after) taken.push_back(c.json);
  }
  return taken;
}

uint64_t PageChannel::last_call() const {
  std::lock_guard<std::mutex> lock(mu_);
  return next_seq_ - 1;
}

void PageChannel::Post(PageEvent event) {
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return;
    events_.push_back(std::move(event));
    notify = on_event_;
  }
  events_cv_.notify_all();
  // The callback is copied under the lock and run after its release, so it may call back into the
  // channel without deadlocking on the non-recursive mutex.
  if (notify) notify();
}

std::optional<PageEvent> PageChannel::Next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // With a zero timeout the predicate is checked once and nothing blocks; closed_ is not
  // consulted, so events queued before Close are still handed out.
  if (!events_cv_.wait_for(lock, timeout, [this] { return !events_.empty(); })) {
    return std::nullopt;
  }
  PageEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void PageChannel::set_on_event(std::function<void()> on_event) {
  std::lock_guard<std::mutex> lock(mu_);
  on_event_ = std::move(on_event);
}

bool PageChannel::PageConnected(std::chrono::milliseconds grace) const {
  std::lock_guard<std::mutex> lock(mu_);
  // A channel never polled has no last_poll_end_ and answers false.
  if (polls_waiting_ > 0) return true;
  return last_poll_end_ && std::chrono::steady_clock::now() - *last_poll_end_ <= grace;
}

void PageChannel::set_upload_folder(std::string folder) {
  std::lock_guard<std::mutex> lock(mu_);
  upload_folder_ = std::move(folder);
}

std::string PageChannel::upload_folder() const {
  std::lock_guard<std::mutex> lock(mu_);
  return upload_folder_;
}

void PageChannel::AddUpload(const std::string& batch, std::string path) {
  std::lock_guard<std::mutex> lock(mu_);
  uploads_[batch].push_back(std::move(path));
}

std::vector<std::string> PageChannel::TakeUploads(const std::string& batch) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = uploads_.find(batch);
  // Each batch is handed out once; asking again returns an empty list.
  if (it == uploads_.end()) return {};
  std::vector<std::string> paths = std::move(it->second);
  uploads_.erase(it);
  return paths;
}

void PageChannel::Close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // TakeCalls' wait predicate reads closed_, so the notify below wakes its pollers at once.
    closed_ = true;
  }
  calls_cv_.notify_all();
  events_cv_.notify_all();
}

bool PageChannel::closed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

}  // namespace cmdserver
