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
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "accounts/clock.h"
#include "cmdserver/channel_service.h"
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

// Plays the sign-in page's part through the program's channel service, as
// a browser would: spends the launch code of the address it is shown, clicks
// SignIn with the given user ID and password (when the ID is not empty), and
// keeps polling until the dialog ends.
class ScriptedPage {
 public:
  explicit ScriptedPage(cmdserver::ChannelService* channels) : channels_(channels) {}
  ~ScriptedPage();
  // What SignInPageHost's `show` calls.
  std::function<void(const std::string&)> Shower(std::string uid, std::string password);
  int shown() const { return shown_; }

 private:
  cmdserver::ChannelService* channels_;
  std::vector<std::thread> threads_;
  int shown_ = 0;
};

// One request of a page to `channels`, as the command server hands it on;
// the answer's body.
std::string AskChannels(cmdserver::ChannelService* channels,
                        const std::map<std::string, std::string>& params);
// The highest "seq" in a poll's answer, or `after` when it has none.
uint64_t LastSeq(const std::string& answer, uint64_t after);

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
