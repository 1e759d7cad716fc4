// SPDX-License-Identifier: MIT
// A test fixture with one test store for the whole suite, on 127.0.0.1,
// serving the "store" folder of a throw-away home. Each test gets its own
// book folder and names its books after itself, so fault plans and request
// logs never mix between tests.
#ifndef VELLUM_DOWNLOADS_TESTING_STORE_FIXTURE_H_
#define VELLUM_DOWNLOADS_TESTING_STORE_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scoped_home.h"
#include "tools/store/testing/store_process.h"

namespace downloads::testing {

class StoreFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new platform::testing::ScopedHome();
    store_ = store::testing::StoreProcess::Start(home_->path() + "store").release();
  }
  static void TearDownTestSuite() {
    delete store_;
    delete home_;
    store_ = nullptr;
    home_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(store_, nullptr);
    id_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = home_->path() + "books-" + id_;
  }

  static std::string StoreFile(const std::string& id) {
    return home_->path() + "store/" + id + ".vellum";
  }
  static std::string BookUrl(const std::string& id) { return store_->Url("/books/" + id + ".vellum"); }

  // Polls `done` every 20 ms for up to 30 s.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The store's log lines about one book's container.
  static std::vector<std::string> BookLog(const std::string& id) {
    std::vector<std::string> lines;
    for (const std::string& line : store_->Log())
      if (line.find("/books/" + id + ".vellum ") != std::string::npos) lines.push_back(line);
    return lines;
  }
  static bool LogHas(const std::string& id, const std::string& text) {
    for (const std::string& line : BookLog(id))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  static inline platform::testing::ScopedHome* home_ = nullptr;
  static inline store::testing::StoreProcess* store_ = nullptr;
  std::string id_;
  std::string folder_;
};

}  // namespace downloads::testing

#endif  // VELLUM_DOWNLOADS_TESTING_STORE_FIXTURE_H_
