// SPDX-License-Identifier: MIT
#include "accounts/user_login_dlg.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include "common/json_text.h"
#include "accounts/network_test.h"
#include "accounts/password_verifier.h"
#include "accounts/sign_in_texts.h"
#include "accounts/token_service.h"
#include "common/codecs.h"
#include "common/settings.h"
#include "platform/thread_message.h"

namespace accounts {
namespace {

constexpr size_t kMaxInitialUid = 511;
constexpr std::chrono::milliseconds kEventWait{250};

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

bool Flag(const std::string& value) { return value == "1" || value == "true"; }

// What one attempt needs, copied so that the worker shares nothing with the
// dialog but the store, the channel and the slot for its code.
struct Attempt {
  LoginFields fields;
  bool use_remembered = false;
  bool other_mode = false;
  std::string other_address;
};

// The worker's outcome: signed in with the remembered password, or else the
// token service's result (0 signed in at the server).
AttemptOutcome RunAttempt(MemberStore* store, const Attempt& attempt, Clock& clock) {
  if (attempt.other_mode) return {false, SignInByUrl(store, attempt.other_address, clock)};
  const LoginFields& f = attempt.fields;
  int32_t level = (f.auto_login ? kAutoSignIn : 0) + (f.remember_password ? kRememberPassword : 0);
  std::optional<MemberRecord> member = store->FindMember(f.user_name);
  bool matches = member && !member->password_verifier.empty() &&
                 (attempt.use_remembered || CheckPassword(f.password, member->password_verifier));
  if (matches) {
    member->password = attempt.use_remembered ? std::string() : f.password;
    member->last_login = StoredTime(clock.Now());
    member->auto_level = level;
    // The dialog may have ended meanwhile: an abandoned sign-in writes nothing.
    if (store->IsCancelled()) return {false, kResultWrongPassword};
    store->SetCurrentMember(*member);
    store->UpdateMember(*member);
    return {true, kResultSignedIn};
  }
  std::string encoded = common::UrlEncodeForm(f.user_name);
  return {false, RequestToken(store, encoded, f.password, level, clock)};
}

}  // namespace

std::optional<LoginFields> FieldsOf(const cmdserver::PageEvent& event) {
  if (event.Get("fields").empty()) return std::nullopt;
  LoginFields f;
  f.user_name = event.Get("username");
  f.password = event.Get("strpassword");
  f.remembered = Flag(event.Get("remembered"));
  f.remember_password = Flag(event.Get("brempassword"));
  f.auto_login = Flag(event.Get("bautologin"));
  f.old_user = Flag(event.Get("olduser"));
  f.new_user = Flag(event.Get("newuser"));
  return f;
}

CUserLoginDlg::CUserLoginDlg(int kind, std::string initial_uid, std::shared_ptr<MemberStore> store,
                             std::shared_ptr<cmdserver::PageChannel> channel, Options options)
    : kind_(kind),
      initial_uid_(std::move(initial_uid)),
      store_(std::move(store)),
      channel_(std::move(channel)),
      options_(std::move(options)) {
  if (initial_uid_.size() > kMaxInitialUid) {
    // A UTF-8 character is cut off whole.
    size_t keep = kMaxInitialUid;
    while (keep > 0 && (static_cast<unsigned char>(initial_uid_[keep]) & 0xC0) == 0x80) --keep;
    initial_uid_.resize(keep);
  }
  if (!options_.network_test) options_.network_test = TestNetwork;
}

CUserLoginDlg::~CUserLoginDlg() {
  // A cancelled attempt ends its exchange at once and reports nothing.
  store_->Cancel();
  if (worker_.joinable()) worker_.join();
  channel_->set_on_event(nullptr);
  channel_->Close();
}

DialogResult CUserLoginDlg::DoModal() {
  OnInitDialog();
  if (!options_.loop) {
    while (!ended_) {
      if (auto event = channel_->Next(kEventWait)) Handle(*event);
      Pump();
    }
  } else {
    // A nested level of the program's loop: the page's events and a ticker
    // that notices a silent page wake it with message 0.
    const uint32_t thread = options_.loop->thread_id();
    auto wake = [thread] { platform::PostToThread(thread, {0, 0, 0}); };
    channel_->set_on_event(wake);
    std::jthread ticker([wake](std::stop_token stop) {
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock<std::mutex> lock(mu);
      while (!cv.wait_for(lock, stop, kEventWait, [] { return false; }) &&
             !stop.stop_requested()) {
        wake();
      }
    });
    options_.loop->RunUntil([this] { return !Pump(); });
    channel_->set_on_event(nullptr);
    // A quit message ended the level: the program is shutting down.
    if (!ended_) EndDialog(kDialogCancel);
  }
  store_->Cancel();
  return end_code_;
}

bool CUserLoginDlg::Pump() {
  while (!ended_) {
    std::optional<cmdserver::PageEvent> event = channel_->Next();
    if (!event) break;
    Handle(*event);
  }
  if (ended_ || !opened_at_) return !ended_;
  // A page that stopped asking for calls has been closed by the user; one
  // that has only just opened may not have asked yet.
  const auto now = std::chrono::steady_clock::now();
  bool gone = gone_deadline_ && now > *gone_deadline_
                  ? !channel_->PageConnected(std::chrono::milliseconds(0))
                  : now - *opened_at_ > options_.page_timeout &&
                        !channel_->PageConnected(options_.page_timeout);
  if (gone) EndDialog(kDialogCancel);
  return !ended_;
}

void CUserLoginDlg::OnInitDialog() {
  network_ = options_.network_test();
  fields_ = LoginFields();
  fields_.user_name = initial_uid_;
  store_->Load();
  std::optional<MemberRecord> member =
      fields_.user_name.empty() ? store_->LatestMember() : store_->FindMember(fields_.user_name);
  if (member) {
    fields_.user_name = member->uid;
    if (member->auto_level > 0) {
      fields_.auto_login = (member->auto_level & kAutoSignIn) != 0;
      fields_.remember_password = (member->auto_level & kRememberPassword) != 0;
      if (!member->password_verifier.empty()) {
        fields_.remembered = true;
        remembered_uid_ = member->uid;
      }
    }
  }
  // The page gets the form when it opens its channel, so that a late copy never
  // overwrites what the user has typed.
  if ((kind_ == 1 || !network_) && store_->HasAutoSignInCandidate() && StartWorker()) return;
  ShowPage();
}

void CUserLoginDlg::ShowPage() {
  if (shown_ || ended_) return;
  shown_ = true;
  if (options_.show_page) options_.show_page();
}

void CUserLoginDlg::Handle(const cmdserver::PageEvent& event) {
  if (event.name.empty()) {
    // The worker has reported (only the program posts unnamed events).
    std::optional<AttemptOutcome> outcome;
    {
      std::lock_guard<std::mutex> lock(worker_mu_);
      outcome.swap(worker_outcome_);
    }
    if (outcome) OnWorkerResult(*outcome);
    return;
  }
  if (event.name == "open") {
    // A (re)loaded page: give it the whole state.
    opened_at_ = std::chrono::steady_clock::now();
    gone_deadline_.reset();
    SendLayout();
    SendFields();
    if (busy_) SendBusy(true);
    return;
  }
  if (event.name == "pagehide") {
    gone_deadline_ = std::chrono::steady_clock::now() + options_.page_gone_timeout;
    return;
  }
  if (event.name == "answer") {
    OnAnswer(event);
    return;
  }
  if (asking_retry_) return;  // the question is modal
  if (event.name == "navigate") {
    OnNavigate(event.Get("value"));
  } else if (event.name == "change" && event.Get("element") == "UserName") {
    // The page has cleared its password box itself; sending the form back
    // would race with what the user types next.
    if (auto fields = FieldsOf(event)) fields_ = *fields;
    fields_.password.clear();
    fields_.remembered = false;
    remembered_uid_.clear();
  } else if (event.name == "click") {
    OnClick(event);
  }
}

void CUserLoginDlg::OnClick(const cmdserver::PageEvent& event) {
  const std::string id = event.Get("element");
  if (id == "ButtonOK" || id == "SignIn") {
    OnSignIn(FieldsOf(event).value_or(fields_));
  } else if (id == "ButtonCancel" || id == "Close") {
    EndDialog(kDialogCancel);
  } else if (id == "others") {
    showing_other_ = true;
    SendLayout();
  } else if (id == "NewUser") {
    if (auto fields = FieldsOf(event)) fields_ = *fields;
    OpenRegistration();
  } else if (id == "OnReturn") {
    // Back on the form, an attempt signs in with the form's fields again.
    showing_other_ = false;
    other_mode_ = false;
    SendLayout();
    SendFields();
  }
}

void CUserLoginDlg::OnSignIn(const LoginFields& fields) {
  fields_ = fields;
  if (fields_.remembered && !SameUid(fields_.user_name, remembered_uid_))
    fields_.remembered = false;
  if (fields_.remembered) fields_.password.clear();
  if (fields_.new_user) {
    OpenRegistration();
    return;
  }
  if (busy_) return;
  fields_.password = Trim(fields_.password);
  if (fields_.password.empty() && !fields_.remembered && network_) {
    ShowMessage(kMsgNeedPassword, false);
    SendFields();
    return;
  }
  fields_.user_name = Trim(fields_.user_name);
  if (fields_.user_name.empty() && network_) {
    ShowMessage(kMsgNeedUserId, false);
    SendFields();
    return;
  }
  StartWorker();
}

bool CUserLoginDlg::StartWorker() {
  Attempt attempt;
  attempt.fields = fields_;
  attempt.use_remembered = fields_.remembered && SameUid(fields_.user_name, remembered_uid_);
  attempt.other_mode = other_mode_;
  attempt.other_address = other_address_;
  busy_ = true;
  // The previous attempt has reported (or was cancelled): its thread ends now.
  if (worker_.joinable()) worker_.join();
  // Before the thread exists, so that a cancel that comes before the thread
  // first runs is kept.
  store_->ResetCancel();
  try {
    // The destructor joins the worker before anything it uses goes.
    worker_ = std::thread([this, attempt = std::move(attempt), clock = options_.clock] {
      AttemptOutcome outcome = RunAttempt(store_.get(), attempt, *clock);
      if (store_->IsCancelled()) {
        busy_ = false;
        return;
      }
      // The dialog clears busy when it takes the result, so that a click
      // that follows the result's message is never refused as too early.
      {
        std::lock_guard<std::mutex> lock(worker_mu_);
        worker_outcome_ = outcome;
      }
      channel_->Post(cmdserver::PageEvent{});
    });
  } catch (const std::system_error&) {
    busy_ = false;
    ShowPage();
    ShowMessage(kMsgSignInFailed, false);
    SendFields();
    return false;
  }
  SendBusy(true);
  return true;
}

void CUserLoginDlg::OnWorkerResult(const AttemptOutcome& outcome) {
  busy_ = false;
  SendBusy(false);
  const int code = outcome.code;
  // An automatic sign-in that failed needs the user after all.
  if (!outcome.remembered && code != kResultSignedIn) ShowPage();
  if (outcome.remembered) {
    result_ = kSignedInLocally;
    EndDialog(kDialogOk);
  } else if (code == kResultSignedIn) {
    result_ = kSignedInAtServer;
    EndDialog(kDialogOk);
  } else if (code == kResultWrongPassword) {
    ShowMessage(kMsgWrongPassword, false);
  } else if (network_) {
    asking_retry_ = true;
    ShowMessage(kMsgRetry, true);
  } else {
    result_ = kSignInGaveUp;
    EndDialog(kDialogOk);
  }
}

void CUserLoginDlg::OnAnswer(const cmdserver::PageEvent& event) {
  // Message boxes with only OK are answered as well.
  if (!asking_retry_ || event.Get("id") != std::to_string(kMsgRetry)) return;
  asking_retry_ = false;
  if (event.Get("value") != "yes") {
    result_ = kSignInGaveUp;
    EndDialog(kDialogOk);
  }
}

void CUserLoginDlg::OnNavigate(const std::string& target) {
  if (target.find("vellums://dologon/") != std::string::npos) {
    std::string address = DologonAddress(target);
    if (!address.empty()) other_address_ = address;
    other_mode_ = true;
    if (!busy_) StartWorker();
  } else if (target.find("exit", 1) != std::string::npos) {
    result_ = kSignInLeave;
    EndDialog(kDialogOk);
  }
}

void CUserLoginDlg::OpenRegistration() {
  std::string address = common::StoreLoginAddress() + "/register.aspx";
  if (!fields_.user_name.empty())
    address += "?LogonValue=" + common::UrlEncodeForm(fields_.user_name);
  if (options_.open_address) options_.open_address(address);
}

void CUserLoginDlg::EndDialog(DialogResult code) {
  ended_ = true;
  end_code_ = code;
  store_->Cancel();
  channel_->Call("end", common::JsonObject().Number("result", code == kDialogOk ? Number(result_) : 0));
  channel_->Close();
}

void CUserLoginDlg::SendFields() {
  const LoginFields& f = fields_;
  channel_->Call("fields", common::JsonObject()
                               .Text("UserName", f.user_name)
                               .Text("strPassword", f.remembered ? "" : f.password)
                               .Bool("remembered", f.remembered)
                               .Bool("bRemPassword", f.remember_password)
                               .Bool("bAutoLogin", f.auto_login)
                               .Bool("OldUser", f.old_user)
                               .Bool("NewUser", f.new_user));
}

void CUserLoginDlg::SendLayout() {
  channel_->Call("layout", common::JsonObject()
                               .Text("mode", showing_other_ ? "other" : "form")
                               .Text("lang", PageLanguageCode(options_.language))
                               .Text("title", SignInText(kMsgTitle, options_.language))
                               .Text("login", common::StoreLoginAddress())
                               .Text("store", common::StoreWebAddress()));
}

void CUserLoginDlg::SendBusy(bool busy) {
  channel_->Call("busy", common::JsonObject().Bool("value", busy));
}

void CUserLoginDlg::ShowMessage(int id, bool yes_no) {
  channel_->Call("messageBox", common::JsonObject()
                                   .Number("id", id)
                                   .Text("caption", SignInText(kMsgTitle, options_.language))
                                   .Text("text", SignInText(id, options_.language))
                                   .Text("buttons", yes_no ? "yesno" : "ok"));
}

}  // namespace accounts
