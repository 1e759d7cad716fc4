// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/event.h"
#include "platform/random_access_file.h"
#include "platform/testing/scoped_home.h"
#include "platform/threads.h"

namespace platform {
namespace {

// Port 0 lets the system choose a free port, read back with LocalAddress; EXPECT lets the calling
// test go on after a failure.
Socket ListenOnFreePort(uint16_t* port) {
  int err = 0;
  Socket s = Socket::CreateTcp(&err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(s.Bind({kLoopbackAddress, 0}), 0);
  EXPECT_EQ(s.Listen(), 0);
  *port = s.LocalAddress().port;
  return s;
}

// The listener is nonblocking, so the wait of up to 2000 ms comes first; `never` is never set, so
// only the socket can end it.
Socket AcceptOne(Socket& listener, const Event& never) {
  SocketReadiness ready;
  int err = 0;
  EXPECT_EQ(WaitForSocket(listener, SocketInterest::kRead, never, 2000, &ready, &err),
            WaitResult::kSocket);
  AcceptResult r = listener.Accept();
  EXPECT_EQ(r.status, IoStatus::kOk);
  EXPECT_EQ(r.peer.ip, kLoopbackAddress);
  return std::move(r.socket);
}

TEST(SocketTest, ASecondListenerOnTheSamePortIsRefused) {
  uint16_t port = 0;
  Socket first = ListenOnFreePort(&port);
  int err = 0;
  Socket second = Socket::CreateTcp(&err);
  ASSERT_TRUE(second.valid());
  // SO_REUSEADDR is set in Bind, yet a port with a listener is still refused with EADDRINUSE.
  EXPECT_EQ(second.Bind({kLoopbackAddress, port}), EADDRINUSE);
}

TEST(SocketTest, NonBlockingExchangeAndEndOfStream) {
  int err = 0;
  Event never(&err);
  uint16_t port = 0;
  Socket listener = ListenOnFreePort(&port);
  // Nothing is queued yet and the listener does not block, so Accept returns at once.
  EXPECT_EQ(listener.Accept().status, IoStatus::kWouldBlock);

  Socket client = Socket::Connect({kLoopbackAddress, port}, &err);
  ASSERT_TRUE(client.valid()) << err;
  Socket server = AcceptOne(listener, never);

  char buf[16];
  // The accepted socket is nonblocking, so with no data sent yet Receive returns kWouldBlock.
  EXPECT_EQ(server.Receive(buf, sizeof buf).status, IoStatus::kWouldBlock);
  ASSERT_EQ(client.Send("ping", 4).bytes, 4u);
  SocketReadiness ready;
  ASSERT_EQ(WaitForSocket(server, SocketInterest::kRead, never, 2000, &ready, &err),
            WaitResult::kSocket);
  EXPECT_TRUE(ready.readable);
  IoResult r = server.Receive(buf, sizeof buf);
  ASSERT_EQ(r.status, IoStatus::kOk);
  EXPECT_EQ(std::string(buf, r.bytes), "ping");

  client.Close();
  ASSERT_EQ(WaitForSocket(server, SocketInterest::kRead, never, 2000, &ready, &err),
            WaitResult::kSocket);
  // The client's close reaches the server as a readable end of stream, which Receive reports as
  // kClosed.
  EXPECT_EQ(server.Receive(buf, sizeof buf).status, IoStatus::kClosed);
  // Sending to a closed peer fails with an error instead of a signal.
  IoResult s{};
  // The first sends can still succeed until the peer's reset arrives, hence up to 100 tries; with
  // MSG_NOSIGNAL the end is kFailed, not a signal.
  for (int i = 0; i < 100 && s.status != IoStatus::kFailed; ++i) s = server.Send("x", 1);
  EXPECT_EQ(s.status, IoStatus::kFailed);
}

TEST(SocketTest, AFullSendBufferWouldBlockUntilThePeerReads) {
  int err = 0;
  Event never(&err);
  uint16_t port = 0;
  Socket listener = ListenOnFreePort(&port);
  Socket client = Socket::Connect({kLoopbackAddress, port}, &err);
  Socket server = AcceptOne(listener, never);
  // A 4096-byte buffer fills fast, so repeated 64 KiB sends soon reach kWouldBlock.
  server.SetSendBufferSize(4096);

  std::string block(1 << 16, 'x');
  IoResult r;
  do r = server.Send(block.data(), block.size());
  while (r.status == IoStatus::kOk);
  EXPECT_EQ(r.status, IoStatus::kWouldBlock);

  // The client socket blocks, so the drain loop ends when a Receive waits 100 ms without data and
  // reports kWouldBlock.
  client.SetReceiveTimeout(100);
  char sink[1 << 16];
  while (client.Receive(sink, sizeof sink).status == IoStatus::kOk) {
  }
  SocketReadiness ready;
  // Once the client has read, the server's buffer has room again and polls writable.
  ASSERT_EQ(WaitForSocket(server, SocketInterest::kWrite, never, 2000, &ready, &err),
            WaitResult::kSocket);
  EXPECT_TRUE(ready.writable);
}

TEST(SocketTest, SendFileSendsARangeAndSurvivesAClosedPeer) {
  testing::ScopedHome home;
  std::string path = home.path() + "data.bin";
  std::string data(300000, '\0');
  // Byte i holds i*7 % 251 (byte 40 holds 29); the period of 251 does not divide 12345, so a
  // shifted range would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  testing::WriteTestFile(path, data);
  std::unique_ptr<RandomAccessFile> file = RandomAccessFile::Open(path);
  ASSERT_TRUE(file);

  int err = 0;
  Event never(&err);
  uint16_t port = 0;
  Socket listener = ListenOnFreePort(&port);
  Socket client = Socket::Connect({kLoopbackAddress, port}, &err);
  Socket server = AcceptOne(listener, never);

  // A range from the middle, taken in as many calls as the socket needs.
  const uint64_t offset = 12345;
  const size_t length = 200000;
  std::string received;
  size_t sent = 0;
  client.SetReceiveTimeout(2000);
  char sink[1 << 16];
  // Sends and receives alternate: the nonblocking server may send only part per call, and draining
  // the client each round keeps its buffer from staying full.
  while (sent < length || received.size() < length) {
    if (sent < length) {
      IoResult r = server.SendFile(*file, offset + sent, length - sent);
      ASSERT_NE(r.status, IoStatus::kFailed) << r.error;
      if (r.status == IoStatus::kOk) sent += r.bytes;
    }
    IoResult got = client.Receive(sink, sizeof sink);
    // With a 2000 ms timeout, a round in which nothing arrives fails here instead of hanging.
    ASSERT_EQ(got.status, IoStatus::kOk);
    received.append(sink, got.bytes);
  }
  EXPECT_EQ(received, data.substr(offset, length));

  // Past the end of the file nothing is sent.
  IoResult end = server.SendFile(*file, data.size(), 10);
  EXPECT_EQ(end.status, IoStatus::kOk);
  EXPECT_EQ(end.bytes, 0u);

  // A peer that has gone away is an error, not a signal that ends the process.
  client.Close();
  IoResult r;
  for (int i = 0; i < 100; ++i) {
    // The 5 ms pauses give the peer's reset time to arrive; without the SIGPIPE handling in
    // SendFile the process would end here.
    r = server.SendFile(*file, 0, data.size());
    if (r.status == IoStatus::kFailed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(r.status, IoStatus::kFailed);
}

// The event is set from another thread after 20 ms; the wait with no timeout must end on it, and
// it stays set, so a later wait returns at once.
TEST(EventTest, SetWakesEveryWaiterForGood) {
  int err = 0;
  Event event(&err);
  ASSERT_TRUE(event.valid());
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(WaitForEvent(event, 10));

  uint16_t port = 0;
  Socket listener = ListenOnFreePort(&port);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Set();
  });
  SocketReadiness ready;
  EXPECT_EQ(WaitForSocket(listener, SocketInterest::kRead, event, -1, &ready, &err),
            WaitResult::kEvent);
  setter.join();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(WaitForEvent(event, -1));
}

// The new thread blocks on `stop`, so it is still counted in /proc until it is joined.
TEST(ThreadsTest, CountsThreadsOfThisProcess) {
  size_t before = ProcessThreadCount();
  ASSERT_GT(before, 0u);
  int err = 0;
  Event stop(&err);
  std::thread t([&] { WaitForEvent(stop, -1); });
  EXPECT_EQ(ProcessThreadCount(), before + 1);
  stop.Set();
  t.join();
  EXPECT_EQ(ProcessThreadCount(), before);
}

}  // namespace
}  // namespace platform
