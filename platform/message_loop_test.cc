// SPDX-License-Identifier: MIT
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

class MessageLoopTest : public ::testing::Test {
 protected:
  // Each test gets its own queue. A failed Create stops the test before a loop is built on a null
  // queue.
  void SetUp() override {
    queue_ = MessageQueue::Create();
    ASSERT_TRUE(queue_);
    loop_ = std::make_unique<MessageLoop>(queue_.get());
  }
  void Post(uint32_t message, uint64_t wparam = 0) {
    ASSERT_TRUE(PostToThread(queue_->thread_id(), {message, wparam, 0}));
  }

  testing::ScopedHome home_;
  std::unique_ptr<MessageQueue> queue_;
  std::unique_ptr<MessageLoop> loop_;
};

// Message 1 runs at depth 1, posts 2 and 3, and opens a nested level at depth 2. Message 3's
// EndRun(42) ends only that level, then 4 is handled at depth 1 and its EndRun(7) ends the outer
// Run.
TEST_F(MessageLoopTest, NestedLevelsDispatchThroughTheSameHandler) {
  std::vector<std::pair<uint32_t, int>> seen;  // message, depth
  int nested_result = -1;
  loop_->SetHandler([&](const ThreadMessage& m) {
    seen.push_back({m.message, loop_->depth()});
    if (m.message == 1) {  // a modal step: other messages go on while it waits
      Post(2);
      Post(3);
      nested_result = loop_->Run();
      Post(4);
    } else if (m.message == 3) {
      loop_->EndRun(42);
    } else if (m.message == 4) {
      loop_->EndRun(7);
    }
  });
  Post(1);
  EXPECT_EQ(loop_->Run(), 7);
  EXPECT_EQ(nested_result, 42);
  std::vector<std::pair<uint32_t, int>> expected = {{1, 1}, {2, 2}, {3, 2}, {4, 1}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(loop_->depth(), 0);
}

// The quit posted inside the handler ends the inner level with 5. The outer level sees
// quit_received_ on its next pass and returns 5 as well.
TEST_F(MessageLoopTest, QuitEndsEveryLevelWithItsCode) {
  int inner = -1;
  loop_->SetHandler([&](const ThreadMessage& m) {
    if (m.message == 1) {
      Post(kQuitMessage, 5);
      inner = loop_->Run();
    }
  });
  Post(1);
  EXPECT_EQ(loop_->Run(), 5);
  EXPECT_EQ(inner, 5);
  EXPECT_TRUE(loop_->quit_received());
  // After a quit, Run returns the stored code without waiting on the queue.
  EXPECT_EQ(loop_->Run(), 5) << "a loop that has quit does not wait again";
}

TEST_F(MessageLoopTest, RunUntilEndsOnceDoneAndAWakeArrives) {
  std::atomic<bool> outer_done{false};
  std::vector<uint32_t> seen;
  std::thread worker;
  loop_->SetHandler([&](const ThreadMessage& m) {
    seen.push_back(m.message);
    if (m.message == 1) {
      // The outer wait's work finishes on another thread while a nested
      // level runs; the nested level ends first, then the outer one at once.
      worker = std::thread([&] {
        outer_done = true;
        Post(0);
        Post(2);
      });
      // Joining before the nested Run ensures messages 0 and 2 are both queued, so the order {1,
      // 0, 2} is fixed.
      worker.join();
      // Message 2's EndRun(0) ends this nested level. The outer RunUntil then finds outer_done
      // true before its next wait and returns 0.
      loop_->Run();
    } else if (m.message == 2) {
      loop_->EndRun(0);
    }
  });
  Post(1);
  EXPECT_EQ(loop_->RunUntil([&] { return outer_done.load(); }), 0);
  std::vector<uint32_t> expected = {1, 0, 2};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(loop_->depth(), 0);
  EXPECT_FALSE(queue_->Get(0)) << "nothing left waiting";

  // When `done` is already true, the level returns 0 before reading the queue.
  EXPECT_EQ(loop_->RunUntil([] { return true; }), 0) << "already done: no wait";
}

}  // namespace
}  // namespace platform
