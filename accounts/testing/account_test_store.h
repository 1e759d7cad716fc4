// SPDX-License-Identifier: MIT
// What the accounts tests share: a throw-away installation whose profile
// points the store addresses at a test store on 127.0.0.1, a clock that
// does not wait, and cheap password verifiers.
#ifndef VELLUM_ACCOUNTS_TESTING_ACCOUNT_TEST_STORE_H_
#define VELLUM_ACCOUNTS_TESTING_ACCOUNT_TEST_STORE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accounts/clock.h"
#include "accounts/sign_in_page_service.h"
#include "platform/testing/scoped_home.h"
#include "tools/store/testing/store_process.h"

namespace accounts::testing {

// Starts at a fixed time; Sleep returns at once and moves the time on.
// Thread-safe.
class TestClock : public Clock {
 public:
  int64_t Now() override;
  bool Sleep(std::chrono::milliseconds delay, std::stop_token stop) override;
  void Advance(int64_t seconds);
  std::vector<std::chrono::milliseconds> sleeps() const;

 private:
  mutable std::mutex mu_;
  int64_t now_ms_ = 1700000000000;
  std::vector<std::chrono::milliseconds> sleeps_;
};

// Plays the sign-in page's part through the page service, as a browser
// would: says hello, clicks SignIn with the given user ID and password (when
// the ID is not empty), and keeps polling until the dialog ends.
class ScriptedPage {
 public:
  explicit ScriptedPage(SignInPageService* pages) : pages_(pages) {}
  ~ScriptedPage();
  // What SignInEnvironment::show_page calls.
  std::function<void(const std::string&)> Shower(std::string uid, std::string password);
  int shown() const { return shown_; }

 private:
  SignInPageService* pages_;
  std::vector<std::thread> threads_;
  int shown_ = 0;
};

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // GET of a store path (a control route), the body.
  std::string Control(const std::string& path);
  // Adds a member to the store.
  void AddStoreMember(const std::string& uid, const std::string& pwd,
                      const std::string& more = "");
  // Points the back-office address at a port nobody listens on.
  void TakeNetworkDown();

  platform::testing::ScopedHome home_;
  std::unique_ptr<store::testing::StoreProcess> store_;
  TestClock clock_;
};

}  // namespace accounts::testing

#endif  // VELLUM_ACCOUNTS_TESTING_ACCOUNT_TEST_STORE_H_
