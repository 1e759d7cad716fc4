// SPDX-License-Identifier: MIT
#include "platform/thread_message.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "platform/roots.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// Each test runs under its own ScopedHome, so the runtime folder holding the queue sockets is a
// fresh one.
class ThreadMessageTest : public ::testing::Test {
 protected:
  testing::ScopedHome home_;
};

TEST_F(ThreadMessageTest, PostedMessagesArriveInOrderWithTheirParameters) {
  auto queue = MessageQueue::Create();
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->thread_id(), CurrentThreadId());
  // The second post comes from another thread that is joined before Get, so the order is fixed:
  // 2025 with wparam 1 and lparam -2 comes first.
  ASSERT_TRUE(PostToThread(queue->thread_id(), {2025, 1, -2}));
  std::thread([id = queue->thread_id()] { PostToThread(id, {4025, 0, 0}); }).join();

  auto first = queue->Get(1000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, 2025u);
  EXPECT_EQ(first->wparam, 1u);
  EXPECT_EQ(first->lparam, -2);
  auto second = queue->Get(1000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->message, 4025u);
  // A 20 ms Get on an empty queue returns nothing.
  EXPECT_FALSE(queue->Get(20));
}

TEST_F(ThreadMessageTest, ADeepRuntimeFolderStillWorks) {
  // 120 extra characters push the runtime path beyond what sun_path holds, so the queue must be
  // reached through a handle on the folder.
  std::string deep = home_.path() + std::string(120, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  setenv("VELLUM_HOME", deep.c_str(), 1);  // the fixture's home restores it
  ASSERT_GT(UserRuntimeDirectory().size(), sizeof(sockaddr_un::sun_path));
  auto queue = MessageQueue::Create();
  ASSERT_TRUE(queue);
  ASSERT_TRUE(PostToThread(queue->thread_id(), {9, 0, 0}));
  auto message = queue->Get(1000);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->message, 9u);
}

TEST_F(ThreadMessageTest, PostingWithoutAQueueFails) {
  EXPECT_FALSE(PostToThread(0, {1, 0, 0}));
  uint32_t id = 0;
  {
    auto queue = MessageQueue::Create();
    ASSERT_TRUE(queue);
    id = queue->thread_id();
  }
  // Id 0 is refused at once; the destroyed queue removed its socket file, so posting to its id
  // fails too.
  EXPECT_FALSE(PostToThread(id, {1, 0, 0}));
}

TEST_F(ThreadMessageTest, AnotherProcessReachesTheQueue) {
  auto queue = MessageQueue::Create();
  ASSERT_TRUE(queue);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child posts from another process and leaves with _exit so it runs none of the parent's
  // test teardown.
  if (child == 0) _exit(PostToThread(queue->thread_id(), {2028, 7, 8}) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto message = queue->Get(1000);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->message, 2028u);
  EXPECT_EQ(message->wparam, 7u);
}

TEST_F(ThreadMessageTest, AFullQueueRefusesInsteadOfBlocking) {
  auto queue = MessageQueue::Create();
  ASSERT_TRUE(queue);
  auto start = std::chrono::steady_clock::now();
  int accepted = 0;
  while (accepted < 100000 && PostToThread(queue->thread_id(), {1, 0, 0})) ++accepted;
  EXPECT_LT(accepted, 100000);
  EXPECT_GE(accepted, 100) << "the queue holds a burst of messages";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  for (int i = 0; i < accepted; ++i) ASSERT_TRUE(queue->Get(1000));
  EXPECT_TRUE(PostToThread(queue->thread_id(), {2, 0, 0}));
}

TEST_F(ThreadMessageTest, StrayRecordsAreDropped) {
  auto queue = MessageQueue::Create();
  ASSERT_TRUE(queue);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = UserRuntimeDirectory() + "/thread-" + std::to_string(queue->thread_id());
  ASSERT_LT(path.size(), sizeof address.sun_path);
  strcpy(address.sun_path, path.c_str());
  char junk[40] = "not a message";
  // Sizes 0, 5, 24 and 40 give an empty connection, a short record, 24 bytes of text and a record
  // too long; each is dropped, and only message 3 remains.
  for (size_t size : {size_t{0}, size_t{5}, size_t{24}, sizeof junk}) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (size > 0) send(fd, junk, size, 0);
    close(fd);
  }
  ASSERT_TRUE(PostToThread(queue->thread_id(), {3, 0, 0}));
  auto message = queue->Get(1000);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->message, 3u);
  EXPECT_FALSE(queue->Get(0));
}

TEST_F(ThreadMessageTest, TerminationSignalsBecomeQuitMessages) {
  auto queue = MessageQueue::Create();
  ASSERT_TRUE(queue);
  ASSERT_TRUE(queue->QuitOnTerminationSignals());
  // raise runs the handler on this thread before returning, so each signal has posted its quit
  // record before Get.
  raise(SIGTERM);
  raise(SIGINT);
  for (int i = 0; i < 2; ++i) {
    auto message = queue->Get(1000);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, kQuitMessage);
  }
}

TEST_F(ThreadMessageTest, RegisteredNumbersAreStableAndDistinct) {
  std::set<uint32_t> numbers;
  // Each number is 0xC000 plus a value below 0x4000, so it lies between 0xC000 and 0xFFFF; these
  // three names land on distinct values.
  for (const char* name : {"VelWorld/{579970F5-71C7-4ac5-86C2-FE1BDB0C05AB}",
                           "VelWorld/{24F67E8B-BE34-4035-A103-B8C009A0B9C9}",
                           "VelWorld/{3C1973D6-DC6D-45f8-93D8-704B122A7337}"}) {
    uint32_t number = RegisterMessageName(name);
    EXPECT_EQ(number, RegisterMessageName(name));
    EXPECT_GE(number, 0xC000u);
    EXPECT_LE(number, 0xFFFFu);
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), 3u);
}

}  // namespace
}  // namespace platform
