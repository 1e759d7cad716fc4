// SPDX-License-Identifier: MIT
#include "downloads/request_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace downloads {
namespace {

TEST(RequestPoolTest, RunsJobsOnAFewThreadsAndRefusesPastTheQueue) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> running{0}, most{0}, done{0};
  auto job = [&] {
    const int now = ++running;
    // This raises `most` to the highest concurrency seen. On failure compare_exchange_weak reloads
    // `seen`, and the loop ends once `now` no longer exceeds it.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return release; });
    --running;
    ++done;
  };

  RequestPool pool(2, 3);
  int accepted = 0;
  // Each accepted Post adds 1 and each refused one adds 0.
  for (int i = 0; i < 20; ++i) accepted += pool.Post(job);
  // Two run and three wait; the rest are refused.
  for (int i = 0; i < 500 && running < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // At least 3 are accepted, since the queue holds three. At most 5 are accepted: two taken off
  // the queue by the two workers plus three waiting.
  EXPECT_GE(accepted, 3);
  EXPECT_LE(accepted, 5);
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  for (int i = 0; i < 1000 && done < accepted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(done, accepted);
  // With 2 workers, no more than two jobs ever ran at once.
  EXPECT_EQ(most, 2);
  // Once every job is done the queue is empty, so Post accepts again.
  EXPECT_TRUE(pool.Post(job));  // room again

  pool.Stop();
  EXPECT_FALSE(pool.Post(job));
}

TEST(RequestPoolTest, StopDropsWaitingJobsAndWaitsForRunningOnes) {
  std::atomic<bool> started{false};
  std::atomic<int> finished{0};
  RequestPool pool(1, 10);
  ASSERT_TRUE(pool.Post([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++finished;
  }));
  // These five wait behind the sleeping job on the single worker.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.Post([&] { ++finished; }));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pool.Stop();
  // Stop dropped the five waiting jobs and waited for the running one, so exactly one finished.
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace downloads
