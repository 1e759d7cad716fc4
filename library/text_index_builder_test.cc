// SPDX-License-Identifier: MIT
#include "library/text_index_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "common/sql_database.h"
#include "library/library.h"
#include "library/library_database.h"
#include "library/testing/text_index_fixture.h"
#include "library/text_index.h"

namespace library {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A library of 20 records whose index file is new, so that the next open
// asks for a build.
class TextIndexBuilderTest : public testing::TextIndexTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i);
      Register("B" + n, {{"cn", "Moon " + n}, {"en", "River " + n}});
    }
    const std::string index = TextIndexFile(LibraryDatabase::FilePath());
    ASSERT_EQ(std::remove(index.c_str()), 0);
    CreateLibrary();
    ASSERT_FALSE(Usable());
  }

  static TextIndexBuilder::Options Batches(size_t records, milliseconds pause) {
    TextIndexBuilder::Options options;
    options.batch_records = records;
    options.pause = pause;
    return options;
  }
};

// Counts the builder's batches (the hook runs inside each) and lets the
// test act in them and wait for one to begin.
class BatchWatch {
 public:
  std::function<void()> Hook(std::function<void(int batch)> action) {
    return [this, action = std::move(action)] {
      std::unique_lock<std::mutex> lock(mu_);
      const int batch = ++reached_;
      lock.unlock();
      changed_.notify_all();
      action(batch);
    };
  }
  void WaitFor(int batch) {
    std::unique_lock<std::mutex> lock(mu_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60), [&] { return reached_ >= batch; }));
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int reached_ = 0;
};

TEST_F(TextIndexBuilderTest, BuildsInTheBackground) {
  TextIndexBuilder builder(LibraryDatabase::FilePath(), Batches(3, milliseconds(0)));
  ASSERT_TRUE(builder.WaitUntilIdle(milliseconds(60000)));
  // The start, 7 batches of 3 records, the end.
  EXPECT_EQ(builder.progress().batches, 9u);
  ExpectIndexEqualsRecords();
  ExpectSameAsScan("title like '%Moon%'", "");
  ExpectSameAsScan("title like '%River 1%'", "title desc");
}

TEST_F(TextIndexBuilderTest, AWriterWaitsForOneBatchAtMost) {
  // The writer comes while the builder holds the library in its second
  // batch; it must be through before the third begins. (The wide rest only
  // keeps a loaded machine from deciding the outcome.)
  std::thread writer;
  std::atomic<bool> written{false};
  bool through_before_next = false;
  BatchWatch watch;
  TextIndexBuilder::Options options = Batches(2, milliseconds(1000));
  options.TEST_in_batch = watch.Hook([&](int batch) {
    if (batch == 3) through_before_next = written;
    if (batch != 2) return;
    std::atomic<bool> started{false};
    writer = std::thread([&] {
      started = true;
      written = MarkBookRead("ann", "B7") == LibraryStatus::kDone;
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(milliseconds(50));  // the writer now waits for the lock
    EXPECT_FALSE(written);
  });
  TextIndexBuilder builder(LibraryDatabase::FilePath(), std::move(options));
  watch.WaitFor(3);
  builder.Stop();
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(through_before_next);
}

// Another program holding the library for long (a connection waits up to a
// minute for it) neither delays the stop nor ends the build.
TEST_F(TextIndexBuilderTest, AWriterHoldingTheLibraryDelaysNeitherAStopNorTheBuild) {
  common::SqlDatabase other;
  other.open(LibraryDatabase::FilePath());
  other.execDML("begin immediate;");
  {
    TextIndexBuilder builder(LibraryDatabase::FilePath(), Batches(2, milliseconds(0)));
    std::this_thread::sleep_for(milliseconds(200));  // the builder now waits for the lock
    const auto start = Clock::now();
    builder.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(builder.progress().batches, 0u);
  }
  other.execDML("commit;");
  other.close();
  TextIndexBuilder next(LibraryDatabase::FilePath(), Batches(2, milliseconds(0)));
  ASSERT_TRUE(next.WaitUntilIdle(milliseconds(60000)));
  ExpectIndexEqualsRecords();
}

TEST_F(TextIndexBuilderTest, StoppingMidBuildIsPromptAndTheNextRunGoesOn) {
  // The stop comes while the builder is in its second step (the first batch
  // of records): that batch is kept and no other begins.
  std::atomic<bool> stop_asked{false};
  BatchWatch watch;
  TextIndexBuilder::Options options = Batches(2, milliseconds(0));
  options.TEST_in_batch = watch.Hook([&](int batch) {
    if (batch != 2) return;
    while (!stop_asked) std::this_thread::yield();
    std::this_thread::sleep_for(milliseconds(50));  // Stop() is now waiting
  });
  {
    TextIndexBuilder builder(LibraryDatabase::FilePath(), std::move(options));
    watch.WaitFor(2);
    const auto start = Clock::now();
    stop_asked = true;
    builder.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  }
  EXPECT_FALSE(Usable());
  EXPECT_EQ(Indexed(), 2);

  TextIndexBuilder next(LibraryDatabase::FilePath(), Batches(2, milliseconds(0)));
  ASSERT_TRUE(next.WaitUntilIdle(milliseconds(60000)));
  EXPECT_EQ(next.progress().batches, 10u);  // 9 batches of 2 records and the end
  ExpectIndexEqualsRecords();
}

}  // namespace
}  // namespace library
