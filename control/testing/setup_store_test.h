// SPDX-License-Identifier: MIT
// A fixture for tests of the reader download: a throw-away home, and a test
// store of its own on 127.0.0.1 that serves a versioned reader setup
// ("/setup/VelReader.exe") signed with the suite's test key.
#ifndef VELLUM_CONTROL_TESTING_SETUP_STORE_TEST_H_
#define VELLUM_CONTROL_TESTING_SETUP_STORE_TEST_H_

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_version.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/versioned_file.h"
#include "tools/crc32.h"
#include "tools/store/testing/store_process.h"

namespace control::testing {

inline constexpr platform::FileVersion kServedVersion{10, 3, 0, 0};

class SetupStoreTest : public ::testing::Test {
 protected:
  // A setup of about `payload_bytes`; one of a few chunks of the signature
  // comes in as many parts.
  explicit SetupStoreTest(size_t payload_bytes = 300000) : payload_bytes_(payload_bytes) {}

  void SetUp() override {
    home_ = std::make_unique<platform::testing::ScopedHome>();
    std::mt19937 random(20);
    std::string payload(payload_bytes_, '\0');
    for (char& c : payload) c = static_cast<char>(random());
    source_ = platform::testing::VersionedFileBytes(kServedVersion, payload);
    platform::testing::WriteTestFile(home_->path() + "store/VelReader.exe", source_);
    store_ = store::testing::StoreProcess::Start(home_->path() + "store",
                                                 {"--signing-key", VELLUM_SIGNING_KEY});
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override {
    store_.reset();
    home_.reset();
  }

  std::string SetupUrl() const { return store_->Url("/setup/VelReader.exe"); }

  // Replaces the setup file in the store's folder.
  void SetSource(const std::string& bytes) {
    source_ = bytes;
    platform::testing::WriteTestFile(home_->path() + "store/VelReader.exe", source_);
  }
  // What the store serves: the file followed by its CRC-32, little-endian.
  std::string Served() const {
    uint32_t crc = tools::Crc32(source_);
    std::string served = source_;
    for (int i = 0; i < 4; ++i) served.push_back(static_cast<char>(crc >> (8 * i)));
    return served;
  }
  // What the control writes: the served bytes, the trailer's first byte zeroed.
  std::string Written() const {
    std::string written = Served();
    written[source_.size()] = 0;
    return written;
  }

  // "trailer=bad", "signature=missing", ...
  void ConfigureSetup(const std::string& query) {
    httplib::Client client("127.0.0.1", store_->port());
    auto res = client.Get(("/control/setup?" + query).c_str());
    ASSERT_TRUE(res && res->status == 200) << query;
  }
  // The store's log lines about the setup itself (not its signature).
  std::vector<std::string> SetupLog() {
    std::vector<std::string> lines;
    for (const std::string& line : store_->Log())
      if (line.find("/setup/VelReader.exe ") != std::string::npos) lines.push_back(line);
    return lines;
  }

  // Polls `done` every 10 ms for up to 30 s.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  const size_t payload_bytes_;
  std::unique_ptr<platform::testing::ScopedHome> home_;
  std::unique_ptr<store::testing::StoreProcess> store_;
  std::string source_;
};

}  // namespace control::testing

#endif  // VELLUM_CONTROL_TESTING_SETUP_STORE_TEST_H_
