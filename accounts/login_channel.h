// SPDX-License-Identifier: MIT
// The link between one open sign-in page and its dialog: events travel from
// the page's requests (and the sign-in worker) to the dialog's thread, calls
// travel from the dialog to the page's long-polling request.
//
// Shared ownership (std::shared_ptr) is deliberate: the page service keeps
// the channel to answer late requests, and a sign-in worker may outlive the
// dialog that started it. Thread-safe.
#ifndef VELLUM_ACCOUNTS_LOGIN_CHANNEL_H_
#define VELLUM_ACCOUNTS_LOGIN_CHANNEL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace accounts {

// The form's fields as the page holds them.
struct LoginFields {
  std::string user_name;    // "UserName"
  std::string password;     // "strPassword" as typed
  // The password box still shows the remembered password the dialog put
  // there (the page never sees that password, only a stand-in).
  bool remembered = false;
  bool remember_password = true;  // "bRemPassword"
  bool auto_login = true;         // "bAutoLogin"
  bool old_user = true;           // "OldUser"
  bool new_user = false;          // "NewUser"
};

struct DialogEvent {
  enum class Kind {
    kPage,          // an element event from the page
    kWorkerResult,  // the sign-in worker's code (the dialog's message 1125)
  };
  Kind kind = Kind::kPage;
  std::string element;  // element id; "page" for the page's own events
  std::string event;    // "click", "change", "answer", "navigate", "hello", "pagehide"
  std::string value;    // a prompt's answer, a navigation's target
  std::optional<LoginFields> fields;
  int code = 0;         // kWorkerResult
};

class LoginChannel {
 public:
  // A channel with a fresh random session id.
  LoginChannel();
  LoginChannel(const LoginChannel&) = delete;
  LoginChannel& operator=(const LoginChannel&) = delete;

  // The id the page sends with every request, so that an old page cannot
  // drive a newer dialog.
  const std::string& session() const { return session_; }

  void Post(DialogEvent event);
  // The next event, waiting at most `timeout`.
  std::optional<DialogEvent> Next(std::chrono::milliseconds timeout);

  // Queues one call (a JSON object) for the page.
  void Call(std::string json);
  // The queued calls, waiting at most `wait` for the first one; at once
  // (possibly empty) once the channel is closed.
  std::vector<std::string> TakeCalls(std::chrono::milliseconds wait);

  // Whether the page is connected: a poll waits now, or one ended within
  // `grace`. False before the page's first poll.
  bool PageConnected(std::chrono::milliseconds grace) const;
  bool PageEverConnected() const;

  // The dialog has ended: waiting polls return, nothing more is queued.
  void Close();
  bool closed() const;

  // Set while a sign-in attempt runs: by the dialog when it starts the
  // worker, cleared when it takes the worker's result (or by a cancelled
  // worker).
  std::atomic<bool> busy{false};

 private:
  const std::string session_;
  mutable std::mutex mu_;
  std::condition_variable events_cv_;
  std::condition_variable calls_cv_;
  std::deque<DialogEvent> events_;     // guarded by mu_
  std::vector<std::string> calls_;     // guarded by mu_
  int polls_waiting_ = 0;              // guarded by mu_
  std::optional<std::chrono::steady_clock::time_point> last_poll_end_;  // guarded by mu_
  bool closed_ = false;                // guarded by mu_
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_LOGIN_CHANNEL_H_
