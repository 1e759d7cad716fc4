// SPDX-License-Identifier: MIT
#include "accounts/user_login_dlg.h"

#include <system_error>
#include <thread>

#include "accounts/json_text.h"
#include "accounts/network_test.h"
#include "accounts/password_verifier.h"
#include "accounts/sign_in_texts.h"
#include "accounts/token_service.h"
#include "common/codecs.h"
#include "common/settings.h"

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

const char* Bool(bool value) { return value ? "true" : "false"; }

// What one attempt needs, copied so that the worker shares nothing with the
// dialog but the store and the channel.
struct Attempt {
  LoginFields fields;
  bool use_remembered = false;
  bool other_mode = false;
  std::string other_address;
};

// The worker's code: -1 signed in with the remembered password, otherwise a
// token-service result (0 signed in at the server).
int RunAttempt(MemberStore* store, const Attempt& attempt, Clock& clock) {
  if (attempt.other_mode) return SignInByUrl(store, attempt.other_address, clock);
  const LoginFields& f = attempt.fields;
  int32_t level = (f.auto_login ? kAutoSignIn : 0) + (f.remember_password ? kRememberPassword : 0);
  std::optional<MemberRecord> member = store->FindMember(f.user_name);
  bool matches = member && !member->password_verifier.empty() &&
                 (attempt.use_remembered || CheckPassword(f.password, member->password_verifier));
  if (matches) {
    member->password = attempt.use_remembered ? std::string() : f.password;
    member->last_login = StoredTime(clock.Now());
    member->auto_level = level;
    store->SetCurrentMember(*member);
    store->UpdateMember(*member);
    return -1;
  }
  std::string encoded = common::UrlEncodeForm(common::AnsiToUtf8(f.user_name));
  return RequestToken(store, encoded, f.password, level, clock);
}

}  // namespace

CUserLoginDlg::CUserLoginDlg(int kind, std::string initial_uid, std::shared_ptr<MemberStore> store,
                             std::shared_ptr<LoginChannel> channel, Options options)
    : kind_(kind),
      initial_uid_(std::move(initial_uid)),
      store_(std::move(store)),
      channel_(std::move(channel)),
      options_(std::move(options)) {
  if (initial_uid_.size() > kMaxInitialUid) initial_uid_.resize(kMaxInitialUid);
  if (!options_.network_test) options_.network_test = TestNetwork;
}

CUserLoginDlg::~CUserLoginDlg() {
  // A cancelled attempt ends its exchange at once and reports nothing.
  store_->Cancel();
  if (worker_.joinable()) worker_.join();
  channel_->Close();
}

int CUserLoginDlg::DoModal() {
  OnInitDialog();
  auto gone_deadline = std::chrono::steady_clock::time_point::max();
  while (!ended_) {
    if (auto event = channel_->Next(kEventWait)) {
      if (event->kind == DialogEvent::Kind::kPage && event->event == "pagehide")
        gone_deadline = std::chrono::steady_clock::now() + options_.page_gone_timeout;
      else if (event->kind == DialogEvent::Kind::kPage && event->event == "hello")
        gone_deadline = std::chrono::steady_clock::time_point::max();
      Handle(*event);
      continue;
    }
    if (options_.keep_running && !options_.keep_running()) {
      EndDialog(kDialogCancel);
      break;
    }
    // A page that stopped asking for calls has been closed by the user.
    if (!channel_->PageEverConnected()) continue;
    bool gone = std::chrono::steady_clock::now() > gone_deadline
                    ? !channel_->PageConnected(std::chrono::milliseconds(0))
                    : !channel_->PageConnected(options_.page_timeout);
    if (gone) EndDialog(kDialogCancel);
  }
  store_->Cancel();
  return end_code_;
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
  // The page gets the form when it says hello, so that a late copy never
  // overwrites what the user has typed.
  if ((kind_ == 1 || !network_) && store_->HasAutoSignInCandidate() && StartWorker()) return;
  ShowPage();
}

void CUserLoginDlg::ShowPage() {
  if (shown_ || ended_) return;
  shown_ = true;
  if (options_.show_page) options_.show_page();
}

void CUserLoginDlg::Handle(const DialogEvent& event) {
  if (event.kind == DialogEvent::Kind::kWorkerResult) {
    OnWorkerResult(event.code);
    return;
  }
  if (event.event == "hello") {
    // A (re)loaded page: give it the whole state.
    SendLayout();
    SendFields();
    if (channel_->busy) channel_->Call(R"({"call":"busy","value":true})");
    return;
  }
  if (event.event == "answer") {
    OnAnswer(event.value);
    return;
  }
  if (asking_retry_) return;  // the question is modal
  if (event.event == "navigate") {
    OnNavigate(event.value);
  } else if (event.event == "change" && event.element == "UserName") {
    // The page has cleared its password box itself; sending the form back
    // would race with what the user types next.
    if (event.fields) fields_ = *event.fields;
    fields_.password.clear();
    fields_.remembered = false;
    remembered_uid_.clear();
  } else if (event.event == "click") {
    OnClick(event);
  }
}

void CUserLoginDlg::OnClick(const DialogEvent& event) {
  const std::string& id = event.element;
  if (id == "ButtonOK" || id == "SignIn") {
    OnSignIn(event.fields.value_or(fields_));
  } else if (id == "ButtonCancel" || id == "Close") {
    EndDialog(kDialogCancel);
  } else if (id == "others") {
    showing_other_ = true;
    SendLayout();
  } else if (id == "NewUser") {
    if (event.fields) fields_ = *event.fields;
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
  if (channel_->busy) return;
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
  channel_->busy = true;
  // The previous attempt has reported (or was cancelled): its thread ends now.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread([store = store_, channel = channel_, attempt = std::move(attempt),
                 clock = options_.clock] {
      store->ResetCancel();
      int code = RunAttempt(store.get(), attempt, *clock);
      if (store->IsCancelled()) {
        channel->busy = false;
        return;
      }
      // The dialog clears busy when it takes the result, so that a click
      // that follows the result's message is never refused as too early.
      DialogEvent event;
      event.kind = DialogEvent::Kind::kWorkerResult;
      event.code = code;
      channel->Post(std::move(event));
    });
  } catch (const std::system_error&) {
    channel_->busy = false;
    ShowPage();
    ShowMessage(kMsgSignInFailed, false);
    SendFields();
    return false;
  }
  channel_->Call(R"({"call":"busy","value":true})");
  return true;
}

void CUserLoginDlg::OnWorkerResult(int code) {
  channel_->busy = false;
  channel_->Call(R"({"call":"busy","value":false})");
  // An automatic sign-in that failed needs the user after all.
  if (code != -1 && code != 0) ShowPage();
  if (code == -1) {
    result_ = kSignedInLocally;
    EndDialog(kDialogOk);
  } else if (code == 0) {
    result_ = kSignedInAtServer;
    EndDialog(kDialogOk);
  } else if (code == 1) {
    ShowMessage(kMsgWrongPassword, false);
  } else if (network_) {
    asking_retry_ = true;
    ShowMessage(kMsgRetry, true);
  } else {
    result_ = kSignInGaveUp;
    EndDialog(kDialogOk);
  }
}

void CUserLoginDlg::OnAnswer(const std::string& answer) {
  if (!asking_retry_) return;
  asking_retry_ = false;
  if (answer != "yes") {
    result_ = kSignInGaveUp;
    EndDialog(kDialogOk);
  }
}

void CUserLoginDlg::OnNavigate(const std::string& target) {
  if (target.find("vellums://dologon/") != std::string::npos) {
    std::string address = DologonAddress(target);
    if (!address.empty()) other_address_ = address;
    other_mode_ = true;
    if (!channel_->busy) StartWorker();
  } else if (target.find("exit", 1) != std::string::npos) {
    result_ = kSignInLeave;
    EndDialog(kDialogOk);
  }
}

void CUserLoginDlg::OpenRegistration() {
  std::string address = common::StoreLoginAddress() + "/register.aspx";
  if (!fields_.user_name.empty())
    address += "?LogonValue=" + common::UrlEncodeForm(common::AnsiToUtf8(fields_.user_name));
  if (options_.open_address) options_.open_address(address);
}

void CUserLoginDlg::EndDialog(int code) {
  ended_ = true;
  end_code_ = code;
  store_->Cancel();
  channel_->Call(R"({"call":"end","result":)" + std::to_string(code == kDialogOk ? result_ : 0) +
                 "}");
  channel_->Close();
}

void CUserLoginDlg::SendFields() {
  const LoginFields& f = fields_;
  channel_->Call(std::string(R"({"call":"fields","UserName":)") +
                 JsonString(common::AnsiToUtf8(f.user_name)) +
                 R"(,"strPassword":)" + JsonString(f.remembered ? "" : f.password) +
                 R"(,"remembered":)" + Bool(f.remembered) +
                 R"(,"bRemPassword":)" + Bool(f.remember_password) +
                 R"(,"bAutoLogin":)" + Bool(f.auto_login) + R"(,"OldUser":)" + Bool(f.old_user) +
                 R"(,"NewUser":)" + Bool(f.new_user) + "}");
}

void CUserLoginDlg::SendLayout() {
  channel_->Call(std::string(R"({"call":"layout","mode":)") +
                 (showing_other_ ? R"("other")" : R"("form")") + R"(,"lang":)" +
                 JsonString(PageLanguageCode(options_.language)) + R"(,"title":)" +
                 JsonString(SignInText(kMsgTitle, options_.language)) + R"(,"login":)" +
                 JsonString(common::StoreLoginAddress()) + R"(,"store":)" +
                 JsonString(common::StoreWebAddress()) + "}");
}

void CUserLoginDlg::ShowMessage(int id, bool yes_no) {
  channel_->Call(R"({"call":"message","id":)" + std::to_string(id) + R"(,"text":)" +
                 JsonString(SignInText(id, options_.language)) + R"(,"buttons":)" +
                 (yes_no ? R"("yesno")" : R"("ok")") + "}");
}

}  // namespace accounts
