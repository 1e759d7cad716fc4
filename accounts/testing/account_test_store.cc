// SPDX-License-Identifier: MIT
#include "accounts/testing/account_test_store.h"

#include "accounts/password_verifier.h"
#include "common/codecs.h"
#include "common/http_fetch.h"

#include <map>

namespace accounts::testing {

int64_t TestClock::Now() {
  std::lock_guard<std::mutex> lock(mu_);
  return now_ms_ / 1000;
}

bool TestClock::Sleep(std::chrono::milliseconds delay, std::stop_token stop) {
  std::lock_guard<std::mutex> lock(mu_);
  sleeps_.push_back(delay);
  now_ms_ += delay.count();
  return !stop.stop_requested();
}

void TestClock::Advance(int64_t seconds) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ms_ += seconds * 1000;
}

std::vector<std::chrono::milliseconds> TestClock::sleeps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sleeps_;
}

ScriptedPage::~ScriptedPage() {
  for (std::thread& t : threads_) t.join();
}

std::function<void(const std::string&)> ScriptedPage::Shower(std::string uid,
                                                             std::string password) {
  return [this, uid, password](const std::string& address) {
    ++shown_;
    std::string session = address.substr(address.find("session=") + 8);
    threads_.emplace_back([pages = pages_, session, uid, password] {
      auto ask = [&](std::map<std::string, std::string> values) {
        values["session"] = session;
        auto reply = pages->Handle(values["do"], [&values](std::string_view name) {
          auto it = values.find(std::string(name));
          return it == values.end() ? std::string() : it->second;
        });
        return reply ? reply->body : std::string();
      };
      ask({{"do", "signinEvent"}, {"element", "page"}, {"event", "hello"}});
      std::string calls = ask({{"do", "signinPoll"}});
      if (!uid.empty()) {
        ask({{"do", "signinEvent"}, {"element", "SignIn"}, {"event", "click"}, {"fields", "1"},
             {"username", uid}, {"strpassword", password}, {"olduser", "1"},
             {"brempassword", "1"}, {"bautologin", "1"}});
      }
      for (int i = 0; i < 200 && calls.find(R"("call":"end")") == std::string::npos &&
                      calls.find("stale") == std::string::npos;
           ++i)
        calls = ask({{"do", "signinPoll"}});
    });
  };
}

void AccountTest::SetUp() {
  TEST_SetVerifierIterations(1000);
  store_ = store::testing::StoreProcess::Start(home_.path() + "store");
  ASSERT_NE(store_, nullptr);
  platform::testing::WriteTestFile(home_.path() + "Data/Profile.ini",
                                   "[Common]\nstrServerUrl=" + store_->Url("") +
                                       "\nstrLoginUrl=" + store_->Url("/login") + "\n");
}

void AccountTest::TearDown() { TEST_SetVerifierIterations(0); }

std::string AccountTest::Control(const std::string& path) {
  return common::HttpFetchText(store_->Url(path));
}

void AccountTest::AddStoreMember(const std::string& uid, const std::string& pwd,
                                 const std::string& more) {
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
