// SPDX-License-Identifier: MIT
#include "accounts/user_login_dlg.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "accounts/password_verifier.h"
#include "accounts/sign_in.h"
#include "accounts/testing/account_test_store.h"
#include "accounts/token_service.h"
#include "cmdserver/access_key.h"
#include "cmdserver/channel_service.h"
#include "common/codecs.h"

namespace accounts {
namespace {

using std::chrono::milliseconds;

LoginFields Form(const std::string& uid, const std::string& pwd, bool remembered = false) {
  LoginFields f;
  f.user_name = uid;
  f.password = pwd;
  f.remembered = remembered;
  return f;
}

// The test clock, except that Now() holds its caller until Release().
class GateClock : public testing::TestClock {
 public:
  // Now marks entered_ and wakes WaitEntered, then holds the caller until Release. released_ is
  // never reset, so every later call passes straight through.
  int64_t Now() override {
    std::unique_lock<std::mutex> lock(mu_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
    lock.unlock();
    return TestClock::Now();
  }
  // This returns once any thread has reached Now. In the cancel test that thread is the worker,
  // stopped before it stores anything.
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool released_ = false;
};

// Runs a dialog on its own thread and plays the page's part through the
// channel, as the page's requests would.
class DialogTest : public testing::AccountTest {
 protected:
  // A dialog still running is ended with a Cancel click so that the join cannot hang. Tests that
  // called Finish have already joined.
  void TearDown() override {
    if (thread_.joinable()) {
      Post("ButtonCancel", "click");
      thread_.join();
    }
    testing::AccountTest::TearDown();
  }

  // Each call makes a fresh store object and channel and resets the call cursor, so a second Open
  // in one test starts clean. The members on disk persist between calls. Posting "open" plays the
  // page's first connection, which makes the dialog send its layout and fields.
  void Open(int kind, bool network, const std::string& uid = "") {
    store_file_ = std::make_shared<MemberStore>();
    channel_ = std::make_shared<cmdserver::PageChannel>("signin");
    after_ = 0;
    pending_.clear();
    CUserLoginDlg::Options options;
    // A GateClock replaces the test clock only for the dialog. RememberReader keeps using clock_.
    options.clock = dialog_clock_ ? dialog_clock_ : &clock_;
    options.network_test = [network] { return network; };
    options.open_address = [this](const std::string& a) { opened_.push_back(a); };
    options.page_timeout = page_timeout_;
    thread_ = std::thread([this, kind, uid, options] {
      CUserLoginDlg dialog(kind, uid, store_file_, channel_, options);
      code_ = dialog.DoModal();
      result_ = dialog.result();
    });
    channel_->Post({"open", {}});
  }

  // The next call containing `text`, skipping others; "" after 20 s.
  std::string WaitCall(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      // Calls read earlier but not yet checked stay in pending_ for the next WaitCall. Calls
      // checked before the match are dropped.
      while (!pending_.empty()) {
        std::string call = pending_.front();
        pending_.erase(pending_.begin());
        if (call.find(text) != std::string::npos) return call;
      }
      // TakeCalls waits up to 200 ms for calls after sequence after_. LastSeq advances the cursor,
      // so no call is read twice.
      for (std::string& c : channel_->TakeCalls(after_, milliseconds(200))) {
        after_ = testing::LastSeq(c, after_);
        pending_.push_back(c);
      }
    }
    return "";
  }

  // An element's event with the form's fields, as the page sends it.
  void Post(const std::string& element, const std::string& event, const std::string& value = "",
            std::optional<LoginFields> fields = std::nullopt) {
    // Every event carries an element and a value; the value is empty for clicks.
    cmdserver::PageEvent e{event, {{"element", element}, {"value", value}}};
    if (fields) {
      auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
      // The "fields" = "1" entry makes FieldsOf accept the event. Flags go as "1" or "0", and Flag
      // reads only "1" or "true" as set.
      e.fields.insert({{"fields", "1"},
                       {"username", fields->user_name},
                       {"strpassword", fields->password},
                       {"remembered", flag(fields->remembered)},
                       {"brempassword", flag(fields->remember_password)},
                       {"bautologin", flag(fields->auto_login)},
                       {"olduser", flag(fields->old_user)},
                       {"newuser", flag(fields->new_user)}});
    }
    channel_->Post(std::move(e));
  }
  // The page's answer to message box `id`.
  void Answer(int id, const std::string& value) {
    channel_->Post({"answer", {{"id", std::to_string(id)}, {"value", value}}});
  }

  // Waits for the dialog to end.
  void Finish() {
    // Finish expects the end call within WaitCall's 20 s. The join then guarantees that code_ and
    // result_ have been written.
    EXPECT_NE(WaitCall(R"("call":"end")"), "");
    thread_.join();
  }

  // A member "reader" remembered with the password "vellum", level 3.
  void RememberReader(int level = 3) {
    MemberStore store;
    store.Load();
    store.ResetCancel();
    ASSERT_EQ(RequestToken(&store, "reader", "vellum", level, clock_), 0);
  }

  std::shared_ptr<MemberStore> store_file_;
  std::shared_ptr<cmdserver::PageChannel> channel_;
  uint64_t after_ = 0;
  std::thread thread_;
  std::vector<std::string> pending_;
  std::vector<std::string> opened_;
  milliseconds page_timeout_{60000};
  Clock* dialog_clock_ = nullptr;
  // -100 marks a value the dialog thread has not written.
  DialogResult code_ = static_cast<DialogResult>(-100);
  SignInResult result_ = static_cast<SignInResult>(-100);
};

TEST_F(DialogTest, SignsInAtTheServer) {
  Open(0, true);
  EXPECT_NE(WaitCall(R"("call":"layout","mode":"form","lang":"en")"), "");
  // With no initial user and no stored member, the form arrives empty.
  EXPECT_NE(WaitCall(R"("UserName":"","strPassword":"","remembered":false)"), "");
  // OnSignIn trims the password, so " vellum " reaches the server as "vellum". The reread from
  // disk confirms the verifier that was stored.
  Post("SignIn", "click", "", Form("reader", " vellum "));
  Finish();
  EXPECT_EQ(code_, kDialogOk);
  EXPECT_EQ(result_, kSignedInAtServer);
  EXPECT_EQ(store_file_->CurrentMember()->uid, "reader");
  MemberStore reread;
  reread.Load();
  EXPECT_TRUE(CheckPassword("vellum", reread.FindMember("reader")->password_verifier));
}

// 510 bytes plus a three-byte character make 513 bytes. Byte 511 is a continuation byte, so the
// constructor steps back to 510 and keeps only the letters.
TEST_F(DialogTest, ALongInitialUserIdKeepsWholeCharacters) {
  // 510 bytes and a character of three: the character does not fit in 511.
  const std::string kept(510, 'a');
  Open(0, true, kept + "读");
  EXPECT_NE(WaitCall(R"("UserName":")" + kept + R"(","strPassword")"), "");
}

TEST_F(DialogTest, RememberedPasswordSignsInWithoutTheNetwork) {
  RememberReader();
  TakeNetworkDown();
  Open(0, true);
  std::string fields = WaitCall(R"("call":"fields")");
  EXPECT_NE(fields.find(R"("UserName":"reader","strPassword":"","remembered":true,)"
                        R"("bRemPassword":true,"bAutoLogin":true)"),
            std::string::npos)
      << fields;
  Post("ButtonOK", "click", "", Form("reader", "", true));
  Finish();
  EXPECT_EQ(result_, kSignedInLocally);
  EXPECT_EQ(store_file_->CurrentMember()->last_login, clock_.Now());

  // Typing the same password works as well; a wrong one asks the server.
  Open(0, true);
  WaitCall(R"("call":"fields")");
  Post("SignIn", "click", "", Form("READER", "wrong"));
  EXPECT_NE(WaitCall(R"("id":3002)"), "");  // the server cannot be reached
  Answer(3002, "yes");
  Post("SignIn", "click", "", Form("READER", "vellum"));
  Finish();
  EXPECT_EQ(result_, kSignedInLocally);
}

TEST_F(DialogTest, RememberedStandInCountsOnlyForItsMember) {
  RememberReader();
  AddStoreMember("other", "pw2");
  Open(0, true);
  WaitCall(R"("call":"fields")");
  // A page claiming the stand-in for another user ID gets no local sign-in.
  Post("SignIn", "click", "", Form("other", "", true));
  EXPECT_NE(WaitCall(R"("id":3004)"), "");
  Post("SignIn", "click", "", Form("other", "pw2"));
  Finish();
  EXPECT_EQ(result_, kSignedInAtServer);
}

TEST_F(DialogTest, AutomaticSignIn) {
  RememberReader();
  // With kind 1 and a member marked for automatic sign-in, the worker starts from OnInitDialog and
  // the dialog ends with no click.
  Open(1, true);
  Finish();
  EXPECT_EQ(result_, kSignedInLocally);

  // Kind 0 signs in at once as well, because the network test reports no network.
  Open(0, false);  // no usable network: the remembered member at once
  Finish();
  EXPECT_EQ(result_, kSignedInLocally);

  // Level 1 still marks the password as remembered, so the form shows it. Without automatic
  // sign-in, the dialog waits for the page until Close cancels it.
  RememberReader(1);  // remember the password only: no automatic sign-in
  Open(1, true);
  EXPECT_NE(WaitCall(R"("remembered":true,"bRemPassword":true,"bAutoLogin":false)"), "");
  Post("Close", "click");
  Finish();
  EXPECT_EQ(code_, kDialogCancel);
}

TEST_F(DialogTest, OnlyAnExplicitSuccessForTheTypedUserSignsIn) {
  // "reader" signed in last: an answer that says nothing must not make the
  // dialog end as that member.
  RememberReader();
  AddStoreMember("newbie", "pw");
  // Each mode makes the test server answer with something other than success or a wrong password.
  // With a network, that brings question 3002, and "no" ends with kSignInGaveUp.
  for (const char* fault : {"no-userinfo", "no-result", "minus-one", "other-user"}) {
    Control(std::string("/control/account-fault?mode=") + fault);
    Open(0, true);
    WaitCall(R"("call":"fields")");
    Post("SignIn", "click", "", Form("newbie", "pw"));
    EXPECT_NE(WaitCall(R"("id":3002)"), "") << fault;
    Answer(3002, "no");
    Finish();
    EXPECT_EQ(result_, kSignInGaveUp) << fault;
  }
  MemberStore reread;
  reread.Load();
  // After every answer mode, neither the typed member nor any other member named in the answer was
  // written to disk.
  EXPECT_FALSE(reread.FindMember("newbie"));
  EXPECT_FALSE(reread.FindMember("someone-else"));
}

TEST_F(DialogTest, ACancelBeforeTheWorkerWritesIsKept) {
  RememberReader();
  const int32_t remembered_at = StoredTime(clock_.Now());
  GateClock gate;
  // Advancing the gate clock makes any write of last_login differ from remembered_at.
  gate.Advance(100);
  dialog_clock_ = &gate;
  Open(1, true);  // signs "reader" in with the remembered password at once
  // The worker is now held at its clock read, before it can store anything.
  gate.WaitEntered();
  Post("Close", "click");
  EXPECT_NE(WaitCall(R"("call":"end")"), "");
  // The dialog's destructor joins the worker, so thread_ cannot end before the gate opens. Once
  // released, the worker finds the store cancelled and writes nothing.
  gate.Release();
  thread_.join();
  EXPECT_EQ(code_, kDialogCancel);
  MemberStore reread;
  reread.Load();
  EXPECT_EQ(reread.FindMember("reader")->last_login, remembered_at);
}

TEST_F(DialogTest, MessagesAndRetries) {
  Open(0, true);
  WaitCall(R"("call":"fields")");
  // The password "  " trims to empty, which gives 3004. A user ID of " " trims to empty, which
  // gives 3003. A wrong password gives 3006, and the busy mode then gives question 3002.
  Post("SignIn", "click", "", Form("reader", "  "));
  EXPECT_NE(WaitCall(R"("id":3004,"caption":"Vellum Member Login","text":"Please input your password",)"
                     R"("buttons":"ok")"), "");
  Post("SignIn", "click", "", Form(" ", "x"));
  EXPECT_NE(WaitCall(R"("id":3003)"), "");
  Post("SignIn", "click", "", Form("reader", "wrong"));
  EXPECT_NE(WaitCall(R"("id":3006)"), "");
  Control("/control/account-fault?mode=busy");
  Post("SignIn", "click", "", Form("reader", "vellum"));
  EXPECT_NE(WaitCall(R"("id":3002)"), "");
  // While the retry question is open, Handle drops clicks. An answer whose id is not 3002 is
  // ignored by OnAnswer.
  Post("SignIn", "click", "", Form("reader", "vellum"));  // the question is modal
  Answer(3006, "ok");  // another box's answer leaves the question open
  Answer(3002, "no");
  Finish();
  EXPECT_EQ(code_, kDialogOk);
  EXPECT_EQ(result_, kSignInGaveUp);
}

TEST_F(DialogTest, WithoutNetworkAFailedAttemptGivesUp) {
  TakeNetworkDown();
  Open(0, false);
  WaitCall(R"("call":"fields")");
  // Both empty-field checks apply only with a network, so the attempt runs. Its failure gives up
  // instead of asking to retry.
  Post("SignIn", "click", "", Form("", ""));  // accepted without a network
  Finish();
  EXPECT_EQ(result_, kSignInGaveUp);
}

TEST_F(DialogTest, OneWorkerAtATime) {
  // Slow mode keeps the first attempt running, so the second click finds busy_ set and OnSignIn
  // returns. The server log shows a single token request.
  Control("/control/account-fault?mode=slow");
  Open(0, true);
  WaitCall(R"("call":"fields")");
  Post("SignIn", "click", "", Form("reader", "vellum"));
  Post("SignIn", "click", "", Form("reader", "vellum"));
  Finish();
  EXPECT_EQ(result_, kSignedInAtServer);
  int requests = 0;
  for (const std::string& line : store_->Log())
    if (line.find("GetUserToken") != std::string::npos) ++requests;
  EXPECT_EQ(requests, 1);
}

TEST_F(DialogTest, OtherServerSignIn) {
  MemberStore issuer;
  issuer.ResetCancel();
  // A token issued directly by the test server becomes a dologon address aimed at that server.
  TokenAnswer answer = FetchTokenWithPassword("reader", "vellum", MemberRecord::New(0));
  ASSERT_EQ(answer.result, 0);
  std::string dologon = "vellums://dologon/127.0.0.1:" + std::to_string(store_->port()) +
                        "/login/GetUserToken.aspx?token=" + answer.record.token;
  Open(0, true);
  WaitCall(R"("call":"fields")");
  Post("others", "click");
  std::string layout = WaitCall(R"("mode":"other")");
  // The layout's store address is the test server's, so StoreWebAddress points there.
  EXPECT_NE(layout.find(R"("store":")" + store_->Url("") + "\""), std::string::npos) << layout;
  // "exit" appears only at position 0, and find("exit", 1) starts at 1, so this navigation is
  // ignored. The logout address contains neither pattern. Only the dologon address starts a
  // worker, through SignInByUrl.
  Post("page", "navigate", "exit-at-the-start-only");
  Post("page", "navigate", store_->Url("/OrtherLogin.aspx?do=logout"));
  Post("page", "navigate", dologon);
  Finish();
  EXPECT_EQ(result_, kSignedInAtServer);
  EXPECT_EQ(store_file_->CurrentMember()->uid, "reader");
  MemberStore reread;
  reread.Load();
  // The other-server sign-in sets the current member but stores no member on disk.
  EXPECT_FALSE(reread.FindMember("reader"));  // a store page's sign-in is not remembered

  Open(0, true);
  Post("others", "click");
  // "do=exit" contains "exit" after the start, so the dialog ends with kSignInLeave.
  Post("page", "navigate", store_->Url("/OrtherLogin.aspx?do=exit"));
  Finish();
  EXPECT_EQ(result_, kSignInLeave);
}

TEST_F(DialogTest, ReturningFromTheOtherServerUsesTheFormAgain) {
  Open(0, true);
  Post("others", "click");
  // The attempt through this address fails, which brings question 3002.
  Post("page", "navigate", "vellums://dologon/127.0.0.1:9/nothing");
  EXPECT_NE(WaitCall(R"("id":3002)"), "");
  Answer(3002, "yes");
  // OnReturn clears other_mode_, so the next click signs in with the form's fields.
  Post("OnReturn", "click");
  EXPECT_NE(WaitCall(R"("mode":"form")"), "");
  Post("SignIn", "click", "", Form("reader", "vellum"));
  Finish();
  EXPECT_EQ(result_, kSignedInAtServer);
}

TEST_F(DialogTest, FormEvents) {
  RememberReader();
  Open(0, true);
  WaitCall(R"("remembered":true)");
  Post("UserName", "change", "", Form("someone", "", true));
  // The remembered password no longer stands in, not even for its member.
  Post("SignIn", "click", "", Form("reader", "", true));
  EXPECT_NE(WaitCall(R"("id":3004)"), "");
  LoginFields fresh = Form("new one", "");
  fresh.new_user = true;
  Post("NewUser", "click", "", fresh);
  // The NewUser click and a SignIn with new_user set each open the registration page. The user
  // name is form-encoded, so "new one" becomes "new+one".
  Post("SignIn", "click", "", fresh);  // "new user" opens the registration page again
  Post("Close", "click");
  Finish();
  EXPECT_EQ(code_, kDialogCancel);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], store_->Url("/login/register.aspx?LogonValue=new+one"));
}

TEST_F(DialogTest, APageThatHasNotPolledYetIsNotTakenForClosed) {
  page_timeout_ = milliseconds(3000);
  Open(0, true);
  // 500 ms is well under the 3000 ms page timeout counted from the open event, so Pump keeps the
  // dialog running.
  std::this_thread::sleep_for(milliseconds(500));  // loading, no poll yet
  Post("SignIn", "click", "", Form("reader", "vellum"));
  Finish();
  EXPECT_EQ(result_, kSignedInAtServer);
}

TEST_F(DialogTest, AClosedPageCancels) {
  page_timeout_ = milliseconds(300);
  Open(0, true);
  // After one poll the page stays silent. Once 300 ms pass with no connection, Pump ends the
  // dialog with cancel, and no click is needed.
  WaitCall(R"("call":"fields")");  // the page has polled once, then goes silent
  thread_.join();
  EXPECT_EQ(code_, kDialogCancel);
}

TEST_F(DialogTest, SignInFillsTheSessionThroughTheChannelService) {
  AddStoreMember("Wang", "pw", "&nid=W%20W&hires=H&points=5&balance=6&books=7");
  cmdserver::AccessKey key;
  cmdserver::ChannelService channels(&key, nullptr, "en", milliseconds(200));
  testing::ScriptedPage page(&channels);
  std::string address;
  // The scripted page receives the launch address and plays "Wang" signing in with "pw".
  auto sign_in_as_wang = page.Shower("Wang", "pw");
  SignInPageHost host(&channels, [&](const std::string& a) {
    address = a;
    sign_in_as_wang(a);
  });
  SignInEnvironment env = PageEnvironment(&host, 4321);
  env.dialog.clock = &clock_;
  env.dialog.network_test = [] { return true; };
  UserSession session;
  EXPECT_EQ(SignIn(env, 0, "", &session), kSignedInAtServer);
  // The launch address uses the port given to PageEnvironment.
  EXPECT_TRUE(address.starts_with("http://127.0.0.1:4321/0/ui/signin/signin.html?launch="))
      << address;
  EXPECT_EQ(session.result, kSignedInAtServer);
  EXPECT_EQ(session.uid, "Wang");
  // The session's fields come from the member's extra data, with "W%20W" decoded. Email and image,
  // which the data lacks, come back as "---".
  EXPECT_EQ(session.nid, "W W");
  EXPECT_EQ(session.password, "pw");
  EXPECT_FALSE(session.token.empty());
  EXPECT_EQ(session.hires, "H");
  EXPECT_EQ(session.email, "---");
  EXPECT_EQ(session.my_image, "---");
  EXPECT_EQ(session.total_points, 5);
  EXPECT_EQ(session.remain_credits, 6);
  EXPECT_EQ(session.book_count, 7);
  // The launch code was spent; the ended dialog's channel answers no more.
  std::string launch = address.substr(address.find("launch=") + 7);
  // The launch code was used once, so reusing it is refused. The access key finds the sign-in
  // channel already closed.
  EXPECT_NE(testing::AskChannels(&channels, {{"do", "channelOpen"}, {"window", "signin"},
                                             {"launch", launch}})
                .find(R"("refused":true)"),
            std::string::npos);
  EXPECT_NE(testing::AskChannels(&channels, {{"do", "channelOpen"}, {"window", "signin"},
                                             {"vkey", key.secret()}})
                .find(R"("reason":"closed")"),
            std::string::npos);
}

}  // namespace
}  // namespace accounts
