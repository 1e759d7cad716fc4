// SPDX-License-Identifier: MIT
#include "accounts/testing/account_test_store.h"

#include "accounts/password_verifier.h"
#include "cmdserver/command_request.h"
#include "cmdserver/command_response.h"
#include "common/codecs.h"
#include "common/http_fetch.h"

#include <map>

namespace accounts::testing {

// The clock counts milliseconds but reports whole seconds; for example, 1500 ms of sleeps past a
// whole second still reads as that second.
int64_t TestClock::Now() {
  std::lock_guard<std::mutex> lock(mu_);
  return now_ms_ / 1000;
}

// Records the delay and moves the time on without blocking. The time advances even when a stop was
// requested; only the return value reports the stop.
bool TestClock::Sleep(std::chrono::milliseconds delay, std::stop_token stop) {
  std::lock_guard<std::mutex> lock(mu_);
  sleeps_.push_back(delay);
  now_ms_ += delay.count();
  return !stop.stop_requested();
}

// Moves only the clock; nothing is added to sleeps().
void TestClock::Advance(int64_t seconds) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ms_ += seconds * 1000;
}

// Returns a copy taken under the lock, so a caller can read it while page threads keep sleeping.
std::vector<std::chrono::milliseconds> TestClock::sleeps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sleeps_;
}

// Joins every page thread started by Shower, so none of them outlives the page or keeps using its
// channel service.
ScriptedPage::~ScriptedPage() {
  for (std::thread& t : threads_) t.join();
}

std::string AskChannels(cmdserver::ChannelService* channels,
                        const std::map<std::string, std::string>& params) {
  // The request has an empty path and query; the channel service is steered only by the parameters
  // set below, sent as a POST.
  cmdserver::CommandRequest request("", "");
  request.set_method(cmdserver::CommandRequest::Method::kPost);
  for (const auto& [name, value] : params) request.Set(name, value);
  cmdserver::CommandResponse response;
  channels->Dispatch(request, &response);
  return std::string(response.body());
}

// Takes the number after the last "seq": in the answer (6 is the length of that key). For example,
// `..."seq":42}` gives 42, because stoull stops at the brace. With no "seq" the caller's `after`
// comes back unchanged, so the next poll asks from the same point.
uint64_t LastSeq(const std::string& answer, uint64_t after) {
  size_t at = answer.rfind(R"("seq":)");
  return at == std::string::npos ? after : std::stoull(answer.substr(at + 6));
}

std::function<void(const std::string&)> ScriptedPage::Shower(std::string uid,
                                                             std::string password) {
  // Each call of the returned function counts as one showing and starts one page thread; the
  // launch code is the text after "launch=" (7 characters) in the shown address.
  return [this, uid, password](const std::string& address) {
    ++shown_;
    std::string launch = address.substr(address.find("launch=") + 7);
    // The thread copies what it needs by value. It captures the channel service, not the page, so
    // it does not depend on the lambda that started it.
    threads_.emplace_back([channels = channels_, launch, uid, password] {
      std::string opened =
          AskChannels(channels, {{"do", "channelOpen"}, {"window", "signin"}, {"launch", launch}});
      size_t at = opened.find(R"("channel":")");
      ASSERT_NE(at, std::string::npos) << opened;
      // Cuts the channel id out of the open answer: it starts after `"channel":"` (11 characters)
      // and runs to the next quote.
      std::string id = opened.substr(at + 11, opened.find('"', at + 11) - at - 11);
      uint64_t after = 0;
      auto poll = [&] {
        std::string calls = AskChannels(
            channels, {{"do", "channelPoll"}, {"channel", id}, {"after", std::to_string(after)}});
        after = LastSeq(calls, after);
        return calls;
      };
      // The first poll comes before the click, so `after` already points past the calls the page
      // got on opening.
      std::string calls = poll();
      if (!uid.empty()) {
        // Sends the fields the dialog reads from the form with the click, including the remember
        // and auto-sign-in boxes.
        AskChannels(channels, {{"do", "channelEvent"}, {"channel", id}, {"event", "click"},
                               {"element", "SignIn"}, {"fields", "1"}, {"username", uid},
                               {"strpassword", password}, {"olduser", "1"},
                               {"brempassword", "1"}, {"bautologin", "1"}});
      }
      // Polls at most 200 times, stopping early once the program asks the page to end or reports
      // the channel closed. This keeps the thread from hanging a test whose dialog never ends.
      for (int i = 0; i < 200 && calls.find(R"("call":"end")") == std::string::npos &&
                      calls.find(R"("closed":true)") == std::string::npos;
           ++i)
        calls = poll();
    });
  };
}

void AccountTest::SetUp() {
  // Cheap verifiers keep each test's password hashing fast; TearDown sets the count back to 0.
  TEST_SetVerifierIterations(1000);
  store_ = store::testing::StoreProcess::Start(home_.path() + "store");
  ASSERT_NE(store_, nullptr);
  // Both the server address and the login address point at the test store, so the token service is
  // reached at the store's "/login" path.
  platform::testing::WriteTestFile(home_.path() + "Data/Profile.ini",
                                   "[Common]\nstrServerUrl=" + store_->Url("") +
                                       "\nstrLoginUrl=" + store_->Url("/login") + "\n");
}

void AccountTest::TearDown() { TEST_SetVerifierIterations(0); }

std::string AccountTest::Control(const std::string& path) {
  return common::HttpFetchText(store_->Url(path));
}

// `more` is appended to the query as it is, so the caller must encode it.
void AccountTest::AddStoreMember(const std::string& uid, const std::string& pwd,
                                 const std::string& more) {
  // The store's control route answers "OK" when the member was added; any other body fails the
  // test.
  ASSERT_EQ(Control("/control/member?uid=" + common::UrlEncodeForm(uid) +
                    "&pwd=" + common::UrlEncodeForm(pwd) + more),
            "OK");
}

void AccountTest::TakeNetworkDown() {
  // Port 9 (discard) has no listener on the test machines' loopback.
  platform::testing::WriteTestFile(home_.path() + "Data/Profile.ini",
                                   "[Common]\nstrServerUrl=http://127.0.0.1:9\n"
                                   "strLoginUrl=http://127.0.0.1:9/login\n");
}

}  // namespace accounts::testing
