// SPDX-License-Identifier: MIT
// One window's link with its page, independent of the HTTP requests that
// carry it (channel_service.h) and of what is at the other end: the page in a
// browser, a test's scripted page, a terminal.
//
// Page to program: events (a Flash command, a message box's answer, a click
// on a notice...), queued in order for the window's thread, which is told
// through `on_event` that one is waiting. Program to page: calls, each
// numbered in sequence; a poll takes the calls after the number the page saw
// last, so a poll that was lost on the way is answered again. A call posted
// with a `latest` key replaces an earlier one with that key the page has not
// taken yet (the download list pushed every second: only its newest state
// matters).
//
// Shared ownership (std::shared_ptr) is deliberate: the service answers late
// requests for a channel whose window has let it go. Thread-safe.
#ifndef VELLUM_CMDSERVER_PAGE_CHANNEL_H_
#define VELLUM_CMDSERVER_PAGE_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"

namespace cmdserver {

// The channel protocol's version; the page's channel.js checks it.
inline constexpr int kChannelProtocolVersion = 1;

struct PageEvent {
  // "flash", "answer", "notice", "upload", ... Never empty when it comes
  // from a page: the program's own threads post unnamed events to wake the
  // window's thread.
  std::string name;
  // The event's other parameters by (lower-case) name.
  std::map<std::string, std::string, std::less<>> fields;

  // A field's value, "" when absent.
  std::string Get(std::string_view field) const;
};

class PageChannel {
 public:
  // Calls the page has not taken past this many: the oldest are dropped.
  static constexpr size_t kMaxPendingCalls = 4096;

  // `window` names the window ("shelf", "signin"); the id is fresh and random.
  explicit PageChannel(std::string window);
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  const std::string& id() const { return id_; }
  const std::string& window() const { return window_; }

  // Program to page. Queues `call` with `args`' members; returns its number.
  uint64_t Call(std::string_view call, const common::JsonObject& args = {},
                std::string_view latest = {});
  // The calls numbered after `after` as JSON objects, in order, waiting at
  // most `wait` for the first; calls up to `after` are forgotten. Returns at
  // once (possibly empty) once the channel is closed: the calls queued
  // before it closed are still handed out.
  std::vector<std::string> TakeCalls(uint64_t after, std::chrono::milliseconds wait);
  // The number of the last call queued, 0 before the first.
  uint64_t last_call() const;

  // Page to program.
  void Post(PageEvent event);
  // The next event, waiting at most `timeout` (zero: only what is there).
  std::optional<PageEvent> Next(std::chrono::milliseconds timeout = {});
  // Called on the posting thread after each event is queued (and after a
  // poll that follows a silence); set it before the page can connect.
  void set_on_event(std::function<void()> on_event);

  // Whether a page polls now or ended a poll within `grace`.
  bool PageConnected(std::chrono::milliseconds grace) const;

  // Files the page uploaded in pieces (channel_service.h) land in this
  // folder; empty: the channel takes no uploads.
  void set_upload_folder(std::string folder);
  std::string upload_folder() const;
  // A finished upload of batch `batch`, kept until TakeUploads.
  void AddUpload(const std::string& batch, std::string path);
  std::vector<std::string> TakeUploads(const std::string& batch);

  // The window has gone: polls return at once, nothing more is queued.
  void Close();
  bool closed() const;

 private:
  struct PendingCall {
    uint64_t seq;
    std::string latest;
    std::string json;
  };

  const std::string window_;
  const std::string id_;
  mutable std::mutex mu_;
  std::condition_variable calls_cv_;
  std::condition_variable events_cv_;
  std::deque<PendingCall> calls_;   // guarded by mu_
  uint64_t next_seq_ = 1;           // guarded by mu_
  std::deque<PageEvent> events_;    // guarded by mu_
  std::function<void()> on_event_;  // guarded by mu_
  int polls_waiting_ = 0;           // guarded by mu_
  std::optional<std::chrono::steady_clock::time_point> last_poll_end_;  // guarded by mu_
  std::string upload_folder_;       // guarded by mu_
  std::map<std::string, std::vector<std::string>> uploads_;  // guarded by mu_
  bool closed_ = false;             // guarded by mu_
};

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_PAGE_CHANNEL_H_
