// SPDX-License-Identifier: MIT
// CUserLoginDlg, the member-login dialog of both programs. Its form is the
// sign-in page (ui/signin/), shown by a browser; the page's element events
// arrive through a LoginChannel and the dialog answers with calls the page
// picks up. The dialog prefills the form from the member store, signs in
// automatically when asked to, runs each attempt on a worker thread, maps the
// worker's code to a sign-in result, opens the registration page, and
// handles the store's other-server page with its sign-in addresses.
//
// Tied to the thread that calls DoModal(); PostEvent()-style input arrives
// through the channel from any thread.
#ifndef VELLUM_ACCOUNTS_USER_LOGIN_DLG_H_
#define VELLUM_ACCOUNTS_USER_LOGIN_DLG_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "accounts/clock.h"
#include "accounts/login_channel.h"
#include "accounts/member_store.h"
#include "platform/user_language.h"

namespace accounts {

// Sign-in results (also the values SignIn returns).
inline constexpr int kSignedInAtServer = 1;
inline constexpr int kSignedInLocally = 2;
inline constexpr int kSignInCancelled = 0;
inline constexpr int kSignInGaveUp = -1;
inline constexpr int kSignInLeave = 9;

// How DoModal ended.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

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
    // Asked about every quarter second on the dialog's thread; false ends
    // the dialog as cancelled (the program is shutting down).
    std::function<bool()> keep_running;
    // The page counts as closed when it has not asked for calls for this long.
    std::chrono::milliseconds page_timeout{60000};
    // ... or for this long after it said it was going away.
    std::chrono::milliseconds page_gone_timeout{5000};
  };

  // `kind` 1 signs in at once with the member marked for automatic sign-in;
  // 0 does so only without a usable network. `initial_uid` (system code page,
  // at most 511 bytes are kept) preselects a member.
  CUserLoginDlg(int kind, std::string initial_uid, std::shared_ptr<MemberStore> store,
                std::shared_ptr<LoginChannel> channel, Options options);
  ~CUserLoginDlg();
  CUserLoginDlg(const CUserLoginDlg&) = delete;
  CUserLoginDlg& operator=(const CUserLoginDlg&) = delete;

  // Runs until the dialog ends: kDialogOk after a sign-in (or a decision to
  // give up or leave), kDialogCancel when the user closed the form or the
  // page went away. The store's cancel flag is set on return, so a worker
  // still running reports nothing.
  int DoModal();

  // The sign-in result; meaningful after DoModal returned kDialogOk.
  int result() const { return result_; }
  MemberStore& store() { return *store_; }

 private:
  void OnInitDialog();
  void Handle(const DialogEvent& event);
  void OnClick(const DialogEvent& event);
  void OnSignIn(const LoginFields& fields);
  void OnWorkerResult(int code);
  void OnNavigate(const std::string& target);
  void OnAnswer(const std::string& answer);
  bool StartWorker();
  void OpenRegistration();
  void EndDialog(int code);
  void ShowPage();

  // Calls to the page.
  void SendFields();
  void SendLayout();
  void ShowMessage(int id, bool yes_no);

  const int kind_;
  std::string initial_uid_;
  std::shared_ptr<MemberStore> store_;
  std::shared_ptr<LoginChannel> channel_;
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
  int result_ = kSignInCancelled;
  bool ended_ = false;
  bool shown_ = false;
  int end_code_ = kDialogCancel;
  // The running or last attempt; joined before the next and at destruction.
  std::thread worker_;
};

}  // namespace accounts

#endif  // VELLUM_ACCOUNTS_USER_LOGIN_DLG_H_
