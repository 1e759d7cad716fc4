// SPDX-License-Identifier: MIT
// CUserLoginDlg, the member-login dialog of both programs. Its form is the
// sign-in page (ui/signin/), shown by a browser; the page's element events
// arrive as events of its page channel and the dialog answers with calls the
// page picks up (ui/channel/PROTOCOL.md, "The sign-in window"). The dialog prefills the form from the member store, signs in
// automatically when asked to, runs each attempt on a worker thread, maps the
// worker's code to a sign-in result, opens the registration page, and
// handles the store's other-server page with its sign-in addresses.
//
// Tied to the thread that calls DoModal(); the page's events arrive through
// the channel from any thread.
#ifndef VELLUM_ACCOUNTS_USER_LOGIN_DLG_H_
#define VELLUM_ACCOUNTS_USER_LOGIN_DLG_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "accounts/clock.h"
#include "accounts/member_store.h"
#include "accounts/sign_in_result.h"
#include "cmdserver/page_channel.h"
#include "platform/message_loop.h"
#include "platform/user_language.h"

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

// What one sign-in attempt came to: signed in with the remembered password,
// or else the token service's (or the store page's) result code.
struct AttemptOutcome {
  bool remembered = false;
  int code = 0;
};

// The fields a page event carries ("fields" = "1" and one field per box),
// nullopt when it carries none.
std::optional<LoginFields> FieldsOf(const cmdserver::PageEvent& event);

class CUserLoginDlg {
 public:
  struct Options {
    Clock* clock = &SystemClock();
    // Whether a usable network is available (network_test.h by default).
    std::function<bool()> network_test;
    // Opens an address in the user's browser (the registration page).
    std::function<void(const std::string&)> open_address;
    platform::UserLanguage language = platform::UserLanguage::kEnglish;
    // Shows the page. Called once, and only when the user is needed: not
    // while an automatic sign-in may still end the dialog by itself.
    std::function<void()> show_page;
    // The program's message loop on the dialog's thread: the dialog waits
    // as a nested level of it, so the program's other messages are handled
    // meanwhile, and a quit message cancels the dialog. Null: the dialog
    // waits for its page's events alone.
    platform::MessageLoop* loop = nullptr;
    // The page counts as closed when it has not asked for calls for this long.
    std::chrono::milliseconds page_timeout{60000};
    // ... or for this long after it said it was going away.
    std::chrono::milliseconds page_gone_timeout{5000};
  };

  // `kind` 1 signs in at once with the member marked for automatic sign-in;
  // 0 does so only without a usable network. `initial_uid` (at most 511
  // bytes are kept, never part of a character) preselects a member.
  CUserLoginDlg(int kind, std::string initial_uid, std::shared_ptr<MemberStore> store,
                std::shared_ptr<cmdserver::PageChannel> channel, Options options);
  ~CUserLoginDlg();
  CUserLoginDlg(const CUserLoginDlg&) = delete;
  CUserLoginDlg& operator=(const CUserLoginDlg&) = delete;

  // Runs until the dialog ends: kDialogOk after a sign-in (or a decision to
  // give up or leave), kDialogCancel when the user closed the form or the
  // page went away. The store's cancel flag is set on return, so a worker
  // still running reports nothing.
  DialogResult DoModal();

  // The sign-in result; meaningful after DoModal returned kDialogOk.
  SignInResult result() const { return result_; }
  MemberStore& store() { return *store_; }

 private:
  void OnInitDialog();
  // Handles what has arrived; false once the dialog has ended.
  bool Pump();
  void Handle(const cmdserver::PageEvent& event);
  void OnClick(const cmdserver::PageEvent& event);
  void OnSignIn(const LoginFields& fields);
  void OnWorkerResult(const AttemptOutcome& outcome);
  void OnNavigate(const std::string& target);
  void OnAnswer(const cmdserver::PageEvent& event);
  bool StartWorker();
  void OpenRegistration();
  void EndDialog(DialogResult code);
  void ShowPage();

  // Calls to the page.
  void SendFields();
  void SendLayout();
  void SendBusy(bool busy);
  void ShowMessage(int id, bool yes_no);

  const int kind_;
  std::string initial_uid_;
  std::shared_ptr<MemberStore> store_;
  std::shared_ptr<cmdserver::PageChannel> channel_;
  Options options_;

  LoginFields fields_;
  // The member whose remembered password the form shows; the stand-in in the
  // page's password box stands for it only while the user ID is unchanged.
  std::string remembered_uid_;
  bool network_ = false;
  bool other_mode_ = false;     // the worker signs in through other_address_
  bool showing_other_ = false;  // the page shows the store's other-server page
  std::string other_address_;
  bool asking_retry_ = false;   // message 3002 waits for its answer
  SignInResult result_ = kSignInCancelled;
  bool ended_ = false;
  bool shown_ = false;
  // When a page last connected to the channel.
  std::optional<std::chrono::steady_clock::time_point> opened_at_;
  // The page said it was going away: it counts as closed unless it polls.
  std::optional<std::chrono::steady_clock::time_point> gone_deadline_;
  DialogResult end_code_ = kDialogCancel;
  // Set while a sign-in attempt runs: by the dialog when it starts the
  // worker, cleared when it takes the worker's result (or by a cancelled
  // worker).
  std::atomic<bool> busy_{false};
  // The worker's outcome (the dialog's message 1125), handed over under the lock.
  std::mutex worker_mu_;
  std::optional<AttemptOutcome> worker_outcome_;  // guarded by worker_mu_
  // The running or last attempt; joined before the next and at destruction.
  std::thread worker_;
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_USER_LOGIN_DLG_H_
