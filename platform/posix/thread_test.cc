// SPDX-License-Identifier: MIT
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// The 100000-byte local array must fit in the 256 KiB stack; every byte is 1, so the sum is
// 100000.
TEST(ThreadTest, RunsTheBodyOnASmallStackUntilJoined) {
  std::atomic<int> sum{0};
  Thread thread;
  ASSERT_EQ(thread.Start(
                [&] {
                  char area[100000];
                  memset(area, 1, sizeof area);
                  for (char c : area) sum += c;
                },
                256 * 1024),
            0);
  EXPECT_TRUE(thread.joinable());
  // The move takes the running thread, so the moved-from object is no longer joinable and its
  // destructor does not abort.
  Thread moved = std::move(thread);
  EXPECT_FALSE(thread.joinable());
  moved.Join();
  EXPECT_FALSE(moved.joinable());
  EXPECT_EQ(sum, 100000);
}

TEST(ThreadTest, AJoinedThreadsStackServesTheNextThread) {
  auto stack_address = [] {
    uintptr_t address = 0;
    Thread thread;
    EXPECT_EQ(thread.Start(
                  [&] {
                    char local = 0;
                    // Clearing the low 12 bits gives the 4 KiB page holding a local; the same page
                    // on the second run shows the joined thread's stack was reused.
                    address = reinterpret_cast<uintptr_t>(&local) & ~uintptr_t{0xFFF};
                  },
                  512 * 1024),
              0);
    thread.Join();
    return address;
  };
  uintptr_t first = stack_address();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(stack_address(), first);
}

TEST(ThreadTest, AStackTooSmallToRunOnIsRefused) {
  Thread thread;
  // One byte is below PTHREAD_STACK_MIN, so Start refuses it and starts no thread.
  EXPECT_NE(thread.Start([] {}, 1), 0);
  EXPECT_FALSE(thread.joinable());
}

}  // namespace
}  // namespace platform
