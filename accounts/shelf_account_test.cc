// SPDX-License-Identifier: MIT
#include "accounts/shelf_account.h"

#include <gtest/gtest.h>

#include <atomic>

#include "accounts/last_user_file.h"
#include "accounts/member_store.h"
#include "accounts/password_verifier.h"
#include "accounts/testing/account_test_store.h"
#include "accounts/token_service.h"
#include "common/http_fetch.h"
#include "platform/testing/test_listener.h"

namespace accounts {
namespace {

using std::chrono::milliseconds;
using testing::ScriptedPage;

// Fixture on testing::AccountTest, which supplies clock_, store_, home_ and the Control,
// AddStoreMember and TakeNetworkDown helpers used below; it adds a remembered member, a count of
// token requests, sign-in environments played by scripted pages and the info server values.
class ShelfAccountTest : public testing::AccountTest {
 protected:
  // "reader" remembered in the member file; the token it holds.
  std::string RememberReader() {
    // Loads the member file and asks the test store for a token for "reader" with password
    // "vellum"; the member the store then holds as current carries the token the refresh tests
    // send back.
    MemberStore store;
    store.Load();
    store.ResetCancel();
    EXPECT_EQ(RequestToken(&store, "reader", "vellum", 3, clock_), 0);
    return store.CurrentMember()->token;
  }
  // Counts the store log's "GetUserToken" lines, so most tests compare counts before and after
  // instead of assuming a fresh log.
  int TokenRequests() {
    int n = 0;
    for (const std::string& line : store_->Log())
      if (line.find("GetUserToken") != std::string::npos) ++n;
    return n;
  }
  // The environment of a page host whose page `page` plays.
  SignInEnvironment Environment(ScriptedPage* page, const std::string& uid,
                                const std::string& pwd) {
    // Each environment gets its own SignInPageHost, kept in hosts_ because SignInEnvironment::page
    // must outlive the SignIn call; the scripted page's Shower fills in `uid` and `pwd`.
    hosts_.push_back(std::make_unique<SignInPageHost>(&channels_, page->Shower(uid, pwd)));
    SignInEnvironment env;
    env.page = hosts_.back().get();
    env.port = 179;
    env.dialog.clock = &clock_;
    // The dialog sees a usable network, so kind 0 shows the page rather than signing in at once.
    env.dialog.network_test = [] { return true; };
    return env;
  }
  InfoServerValues Server() {
    InfoServerValues server;
    server.port = 179;
    server.version = "10.0.0.1";
    return server;
  }

  cmdserver::AccessKey key_;
  cmdserver::ChannelService channels_{&key_, nullptr, "en", milliseconds(200)};
  std::vector<std::unique_ptr<SignInPageHost>> hosts_;
};

// movie_ready returns true on its third call: the first two checks are each followed by a 100 ms
// sleep, the third by none, then the 500 ms delay, giving {100, 100, 500}. The password is empty,
// so exactly one token exchange is made with the token, and the member file gets the new token
// with last_login set to clock_.Now().
TEST_F(ShelfAccountTest, RefreshWaitsForTheMovieAndThenAsksWithTheToken) {
  std::string token = RememberReader();
  int before = TokenRequests();
  std::atomic<int> checks{0};
  std::optional<ShelfSignInResult> refreshed;
  int done = 0;
  TokenRefresher refresher(clock_, {[&] { return ++checks == 3; },
                                    [&](const ShelfSignInResult& r) { refreshed = r; },
                                    [&] { ++done; }});
  refresher.Start("reader", "", token, Server());
  refresher.Join();
  EXPECT_EQ(clock_.sleeps(), (std::vector<milliseconds>{milliseconds(100), milliseconds(100),
                                                         milliseconds(500)}));
  EXPECT_EQ(done, 1);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->result, kSignedInAtServer);
  EXPECT_NE(refreshed->token, token);
  EXPECT_EQ(refreshed->total_points, 100);
  EXPECT_EQ(refreshed->remain_credits, 25);
  EXPECT_TRUE(refreshed->info_document.starts_with(
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Info><UserInfo><Result>0</Result>"));
  EXPECT_EQ(TokenRequests(), before + 1);
  auto stored = ReadMemberForUser("reader");
  EXPECT_EQ(stored->token, refreshed->token);
  EXPECT_EQ(stored->last_login, clock_.Now());
}

// The movie never becomes ready: all 15 checks sleep 100 ms, Run returns before the 500 ms delay
// and no request is sent, yet done still runs once because Start's thread calls it after Run
// whatever happened.
TEST_F(ShelfAccountTest, RefreshGivesUpWhenTheMovieNeverComes) {
  int before = TokenRequests();
  int done = 0;
  TokenRefresher refresher(clock_, {[] { return false; }, nullptr, [&] { ++done; }});
  refresher.Start("reader", "vellum", "t", Server());
  refresher.Join();
  EXPECT_EQ(clock_.sleeps(), std::vector<milliseconds>(15, milliseconds(100)));
  EXPECT_EQ(TokenRequests(), before);
  EXPECT_EQ(done, 1);
}

// With neither password nor token Run returns after the waits; the count is 0 since nothing was
// remembered in this test.
TEST_F(ShelfAccountTest, RefreshWithNothingToSendStillReports) {
  int done = 0;
  TokenRefresher refresher(clock_, {[] { return true; }, nullptr, [&] { ++done; }});
  refresher.Start("reader", "", "", Server());
  refresher.Join();
  EXPECT_EQ(TokenRequests(), 0);
  EXPECT_EQ(done, 1);
}

// The expired token draws a refusal, neither signed in nor no answer, so UpdateAfterRefresh clears
// the verifier and token and the member drops out of automatic sign-in.
TEST_F(ShelfAccountTest, RefusedRefreshForgetsTheRememberedPassword) {
  std::string token = RememberReader();
  Control("/control/expire-tokens");
  TokenRefresher refresher(clock_, {[] { return true; }, nullptr, nullptr});
  refresher.Start("reader", "", token, Server());
  refresher.Join();
  MemberStore store;
  store.Load();
  auto reader = store.FindMember("reader");
  EXPECT_EQ(reader->password_verifier, "");
  EXPECT_EQ(reader->token, "");
  EXPECT_EQ(reader->auto_level, 0);
  EXPECT_FALSE(store.HasAutoSignInCandidate());
}

// With the network down the exchange yields no answer, and the member's token and verifier stay as
// RememberReader left them.
TEST_F(ShelfAccountTest, RefreshWithoutAnAnswerKeepsEverything) {
  std::string token = RememberReader();
  TakeNetworkDown();
  TokenRefresher refresher(clock_, {[] { return true; }, nullptr, nullptr});
  refresher.Start("reader", "", token, Server());
  refresher.Join();
  auto reader = ReadMemberForUser("reader");
  EXPECT_EQ(reader->token, token);
  EXPECT_FALSE(reader->password_verifier.empty());
}

// The listener accepts the connection but never replies, and Profile.ini points the login address
// at it; leaving the block destroys the refresher, whose stop request makes keep_going false and
// ends the exchange well before the HTTP timeout.
TEST_F(ShelfAccountTest, DestructionEndsAnExchangeTheStoreNeverAnswers) {
  // A store that takes the connection and then says nothing.
  platform::testing::TestListener store;
  ASSERT_TRUE(store.ok());
  platform::testing::WriteTestFile(
      home_.path() + "Data/Profile.ini",
      "[Common]\nstrLoginUrl=http://127.0.0.1:" + std::to_string(store.port()) + "/login\n");

  auto start = std::chrono::steady_clock::now();
  platform::Socket connection;
  {
    TokenRefresher refresher(clock_, {[] { return true; }, nullptr, nullptr});
    refresher.Start("reader", "", "tok", Server());
    connection = store.Accept(20000);
    ASSERT_TRUE(connection.valid()) << "the refresh never asked";
  }
  // Left alone, the exchange would wait for the store's silence to time out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, common::kHttpServerTimeout / 2);
}

// With the real clock the destructor's stop request cuts the 30-second sleep short, so no report
// is sent and the test ends at once.
TEST_F(ShelfAccountTest, StopsWaitingWhenDestroyed) {
  // A real 30-second wait, cut short by the destructor.
  UsageReporter reporter(SystemClock());
  reporter.Start("reader", "10.0.0.1");
}

TEST_F(ShelfAccountTest, UsageReportAfterThirtySeconds) {
  UsageReporter reporter(clock_);
  reporter.Start("li ming", "10.2.1.1");
  reporter.Join();
  EXPECT_EQ(clock_.sleeps(), std::vector<milliseconds>{milliseconds(30000)});
  std::string usage = Control("/control/usage");
  EXPECT_NE(usage.find("&username=li+ming&editon=kes_chs&curVer=10.020101\n"), std::string::npos)
      << usage;
}

// A token issued by a password exchange makes the store address sign in; the unknown token "x"
// yields a default ShelfSignInResult, whose result is kSignInCancelled.
TEST_F(ShelfAccountTest, SignInByTheStoresAddress) {
  TokenAnswer issued = FetchTokenWithPassword("reader", "vellum", MemberRecord::New(0));
  ShelfSignInResult out = SignInByStoreAddress(
      store_->Url("/login/GetUserToken.aspx?token=" + issued.record.token), Server());
  EXPECT_EQ(out.result, kSignedInAtServer);
  EXPECT_EQ(out.uid, "reader");
  EXPECT_FALSE(out.token.empty());
  EXPECT_NE(out.info_document.find("<ServerInfo>http://127.0.0.1:179</ServerInfo>"),
            std::string::npos);
  EXPECT_EQ(SignInByStoreAddress(store_->Url("/login/GetUserToken.aspx?token=x"), Server()).result,
            kSignInCancelled);
}

// The remembered reader's token is still accepted, so the result is local and the page is never
// shown; "newcomer" has no member file entry, so the page is shown once and signs in at the
// server.
TEST_F(ShelfAccountTest, NamedUserNeedsATokenTheStoreStillTakes) {
  RememberReader();
  ScriptedPage page(&channels_);
  SignInEnvironment env = Environment(&page, "", "");
  ShelfSignInResult out = SignInNamedUser(env, "reader", Server());
  EXPECT_EQ(out.result, kSignedInLocally);
  EXPECT_EQ(page.shown(), 0);
  EXPECT_NE(out.info_document.find("<name>reader</name><NID>Demo Reader</NID>"),
            std::string::npos);

  // Without a token the store takes, the page signs the user in.
  AddStoreMember("newcomer", "pw3");
  ScriptedPage asking(&channels_);
  SignInEnvironment ask_env = Environment(&asking, "newcomer", "pw3");
  ShelfSignInResult asked = SignInNamedUser(ask_env, "newcomer", Server());
  EXPECT_EQ(asking.shown(), 1);
  EXPECT_EQ(asked.result, kSignedInAtServer);
  EXPECT_EQ(asked.uid, "newcomer");
}

// Signing in again as the current uid "other" changes nothing, so ChangeUser returns nullopt.
TEST_F(ShelfAccountTest, ChangeOfUser) {
  AddStoreMember("other", "pw2");
  ScriptedPage page(&channels_);
  auto changed = ChangeUser(Environment(&page, "other", "pw2"), "reader", Server());
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->result, kSignedInAtServer);
  EXPECT_EQ(changed->uid, "other");
  EXPECT_NE(changed->info_document.find("<name>other</name>"), std::string::npos);
  EXPECT_FALSE(ChangeUser(Environment(&page, "other", "pw2"), "other", Server()));
}

// Without a last-user file there is nothing to restore; after writing one, the figures read 0 and
// the unknown fields "--".
TEST_F(ShelfAccountTest, RestoresTheLastUser) {
  EXPECT_FALSE(RestoreLastShelfUser(Server()));
  WriteLastUser("reader", "tok", 1);
  auto out = RestoreLastShelfUser(Server());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->uid, "reader");
  EXPECT_EQ(out->token, "tok");
  EXPECT_EQ(out->password, "");
  EXPECT_NE(out->info_document.find("<key>tok</key><name>reader</name><NID>--</NID><Integral>0"
                                    "</Integral><Balance>0</Balance><BookCount>0</BookCount>"
                                    "<Hires>--</Hires><Email>--</Email><MyImage>Image1.gif"
                                    "</MyImage>"),
            std::string::npos)
      << out->info_document;
}

}  // namespace
}  // namespace accounts
