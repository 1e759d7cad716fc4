// SPDX-License-Identifier: MIT
#include "cmdserver/socket_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cmdserver/test_client.h"
#include "platform/file_system.h"
#include "platform/random_access_file.h"
#include "platform/system_calls.h"
#include "platform/testing/scoped_home.h"
#include "platform/threads.h"

namespace cmdserver {
namespace {

using Clock = std::chrono::steady_clock;
using testing::Connect;
using testing::ReadUntilClosed;
using testing::SendAll;

// A line protocol that exercises the server's paths: "ECHO text", "SIZE n"
// (n bytes back), "FILE path offset length" (a line, then that range of a
// file sent from the file), "KEEP" (answer and keep the connection), "DROP" (close
// without an answer), "THROW"; a line starting with "BAD" is invalid.
class LineServer : public SocketServer {
 public:
  // Forwards the log path and limits unchanged; the server does not start until Run.
  LineServer(std::string log_path, ServerLimits limits)
      : SocketServer(std::move(log_path), limits) {}
  // Stops the server here, while mu_ and last_peer_ still exist, since accept and client threads
  // keep calling the overrides below until Shutdown returns.
  ~LineServer() override { Shutdown(); }

  // Bumped on every ProcessRequest call, including DROP, THROW and unknown lines; atomic because
  // several client threads may process at once.
  std::atomic<int> processed{0};
  std::atomic<int> sent{0};
  // Returns a copy taken under mu_, because the accept thread may write last_peer_ at the same
  // moment.
  std::string last_peer() {
    std::lock_guard<std::mutex> lock(mu_);
    return last_peer_;
  }

 protected:
  // Runs on the accept thread; only the address is kept and the port is ignored.
  void OnClientConnected(const std::string& address, uint16_t) override {
    std::lock_guard<std::mutex> lock(mu_);
    last_peer_ = address;
  }
  void OnResponseSent(size_t) override { ++sent; }
  // The "BAD" prefix is tested first, so such bytes are invalid even before a newline arrives;
  // otherwise a request is complete as soon as the bytes hold a newline. kTooLarge is never
  // returned here.
  RequestState IsRequestComplete(std::string_view received) override {
    if (received.starts_with("BAD")) return RequestState::kInvalid;
    return received.find('\n') == std::string_view::npos ? RequestState::kIncomplete
                                                           : RequestState::kComplete;
  }
  // Only the text before the first newline is read. With no newline, find gives npos and substr
  // keeps the whole input.
  bool ProcessRequest(std::string_view received, Answer* answer) override {
    ++processed;
    std::string_view line = received.substr(0, received.find('\n'));
    std::string* response = &answer->text;
    if (line.starts_with("ECHO ")) {
      *response = line.substr(5);
    } else if (line.starts_with("SIZE ")) {
      // stoul throws on text that is not a number, so a bad "SIZE" line fails like THROW does.
      size_t n = std::stoul(std::string(line.substr(5)));
      response->resize(n);
      // Letters cycle with the index, e.g. n = 3 gives "abc" and index 27 holds 'b'; the
      // large-answer test checks this pattern at sampled offsets.
      for (size_t i = 0; i < n; ++i) (*response)[i] = static_cast<char>('a' + i % 26);
    } else if (line.starts_with("FILE ")) {
      // "FILE path offset length": a header line, then that range of the file.
      std::istringstream words{std::string(line.substr(5))};
      std::string path;
      uint64_t offset = 0, length = 0;
      // Values missing from the line leave offset and length at 0.
      words >> path >> offset >> length;
      *response = "file\n";
      // The text goes out first, then `length` bytes of the opened file from `offset`.
      answer->file = {platform::RandomAccessFile::Open(path), offset, length};
    } else if (line == "KEEP") {
      *response = "kept\n";
      answer->keep_alive = true;
    } else if (line == "THROW") {
      // The tests expect the connection to close with no answer when the handler throws.
      throw std::runtime_error("handler failed");
    } else {
      // Covers "DROP" and every other unknown line: returning false closes the connection without
      // sending anything.
      return false;
    }
    return true;
  }

 private:
  // Guards last_peer_ only; the counters are atomics.
  std::mutex mu_;
  std::string last_peer_;
};

class SocketServerTest : public ::testing::Test {
 protected:
  // Each test gets its own home directory, and so its own log.
  std::string log_path() const { return home_.path() + "server.log"; }
  std::string LogText() const {
    // A log file that does not exist reads as empty, so tests that expect no failures can compare
    // with "".
    return platform::ReadWholeFile(log_path()).value_or("");
  }
  // Port 0 lets the system choose one. EXPECT rather than ASSERT, because ASSERT cannot be used in
  // a function that returns a value; a server that failed to run is still returned.
  std::unique_ptr<LineServer> Start(ServerLimits limits = {}, uint32_t idle_ms = 10000) {
    auto server = std::make_unique<LineServer>(log_path(), limits);
    EXPECT_TRUE(server->Run(0, idle_ms));
    return server;
  }

  platform::testing::ScopedHome home_;
};

TEST_F(SocketServerTest, AnswersOnLoopbackAndClosesAfterTheAnswer) {
  auto server = Start();
  // Port 0 was asked for, so this is the port the system chose.
  ASSERT_NE(server->port(), 0);
  EXPECT_TRUE(server->running());
  // The echo drops the "ECHO " prefix and the newline, so the answer is exactly "hello".
  EXPECT_EQ(testing::Exchange(server->port(), "ECHO hello\n"), "hello");
  EXPECT_EQ(server->last_peer(), "127.0.0.1");
  EXPECT_EQ(server->sent, 1);
}

TEST_F(SocketServerTest, ListensOnTheLoopbackAddressOnly) {
  auto server = Start();
  // Every 127.x.y.z address reaches this machine; only 127.0.0.1 is bound.
  int error = 0;
  // Same port on another loopback address: the refusal shows that the listener accepts on its
  // bound address only.
  platform::Socket other = platform::Socket::Connect({0x7F000002, server->port()}, &error);
  EXPECT_FALSE(other.valid());
  EXPECT_EQ(error, ECONNREFUSED);
}

TEST_F(SocketServerTest, ARequestSplitOverManySegmentsIsProcessedOnce) {
  auto server = Start();
  platform::Socket socket = Connect(server->port());
  // One byte per send with a 2 ms pause, so the server normally receives the request in many
  // pieces and sees kIncomplete until the newline.
  for (char c : std::string("ECHO split into pieces\n")) {
    ASSERT_TRUE(SendAll(socket, std::string_view(&c, 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ReadUntilClosed(socket), "split into pieces");
  // A single count shows the request was processed only once it was complete, not once per piece.
  EXPECT_EQ(server->processed, 1);
}

TEST_F(SocketServerTest, ALargeAnswerArrivesWholeThroughAFullSendBuffer) {
  ServerLimits limits;
  // An 8192-byte send buffer cannot hold 300000 bytes, and 300000 is also more than
  // kSendPieceBytes, so the answer needs several sends and has to wait for room.
  limits.send_buffer_bytes = 8192;
  auto server = Start(limits);
  platform::Socket socket = Connect(server->port());
  ASSERT_TRUE(SendAll(socket, "SIZE 300000\n"));
  // Not reading for a while lets the server's buffer fill up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bool closed = false;
  std::string answer = ReadUntilClosed(socket, 5000, &closed);
  EXPECT_TRUE(closed);
  ASSERT_EQ(answer.size(), 300000u);
  for (size_t i = 0; i < answer.size(); i += 4999) {
    ASSERT_EQ(answer[i], static_cast<char>('a' + i % 26)) << i;
  }
  // The count grows only when a send waited for room, which proves the full-buffer path ran.
  EXPECT_GT(server->TEST_pending_sends(), 0u);
}

TEST_F(SocketServerTest, AFileRangeFollowsTheTextStraightFromTheFile) {
  // 5 MiB is more than kFilePieceBytes (4 MiB), so the file range needs at least two sends.
  std::string data(5 << 20, '\0');  // more than one piece of a file send
  // Bytes vary with their position, so a range sent from the wrong offset would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 % 253);
  const std::string path = home_.path() + "book.bin";
  platform::testing::WriteTestFile(path, data);
  ServerLimits limits;
  limits.send_buffer_bytes = 8192;
  auto server = Start(limits);

  platform::Socket socket = Connect(server->port());
  // Skips 1001 bytes at each end: the offset is 1001 and the length is the size minus 2002.
  ASSERT_TRUE(SendAll(socket, "FILE " + path + " 1001 " + std::to_string(data.size() - 2002) +
                                  "\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the send buffer fills
  bool closed = false;
  std::string answer = ReadUntilClosed(socket, 5000, &closed);
  EXPECT_TRUE(closed);
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing two multi-megabyte strings.
  EXPECT_TRUE(answer == "file\n" + data.substr(1001, data.size() - 2002));
  EXPECT_GT(server->TEST_pending_sends(), 0u);
  EXPECT_EQ(server->sent, 1);

  // A file shorter than the range promised (it shrank meanwhile): what there
  // is goes out, then the connection ends short and the log says why.
  answer = testing::Exchange(server->port(), "FILE " + path + " " +
                                                 std::to_string(data.size() - 10) + " 100\n");
  // The range starts 10 bytes before the end but asks for 100, so only those 10 bytes can arrive.
  EXPECT_TRUE(answer == "file\n" + data.substr(data.size() - 10));
  // Still 1: a file send that ends short does not count as a whole response sent.
  EXPECT_EQ(server->sent, 1);
  EXPECT_NE(LogText().find("the file ended early.\t[ClientThread, File Send]"),
            std::string::npos)
      << LogText();
}

TEST_F(SocketServerTest, ASilentClientIsDroppedAfterTheIdleTimeOut) {
  // No request is ever sent, so only the 300 ms idle limit can end this connection.
  auto server = Start({}, /*idle_ms=*/300);
  platform::Socket socket = Connect(server->port());
  Clock::time_point start = Clock::now();
  bool closed = false;
  // The closed flag tells a server-side close apart from the 5000 ms receive timeout.
  EXPECT_EQ(ReadUntilClosed(socket, 5000, &closed), "");
  auto elapsed = Clock::now() - start;
  EXPECT_TRUE(closed);
  // The bounds leave room for scheduling delays around the 300 ms limit.
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
  // An idle drop is not written to the log at all.
  EXPECT_EQ(LogText(), "");  // an idle drop is not a failure
}

TEST_F(SocketServerTest, AClientThatTricklesForeverIsDroppedAtTheDeadline) {
  ServerLimits limits;
  // A byte every 100 ms keeps the 300 ms idle limit from firing, so the 600 ms request deadline
  // ends the connection.
  limits.request_deadline_ms = 600;
  auto server = Start(limits, /*idle_ms=*/300);
  platform::Socket socket = Connect(server->port());
  Clock::time_point start = Clock::now();
  bool broken = false;
  while (!broken && Clock::now() - start < std::chrono::seconds(5)) {
    // Sends can still succeed for a short while after the server closes; the loop runs until one
    // fails.
    broken = !SendAll(socket, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(broken);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(LogText().find("Request deadline passed.\t[ClientThread]\t[600]"), std::string::npos);
  // A new connection is still served after the dropped one.
  EXPECT_EQ(testing::Exchange(server->port(), "ECHO still serving\n"), "still serving");
}

TEST_F(SocketServerTest, OversizedAndInvalidRequestsAreClosedWithoutAnAnswer) {
  ServerLimits limits;
  limits.max_request_bytes = 1000;
  auto server = Start(limits);
  // 5000 bytes with no newline never become complete, so only the 1000-byte limit can end this
  // request.
  EXPECT_EQ(testing::Exchange(server->port(), std::string(5000, 'x')), "");
  // Rejected by IsRequestComplete as kInvalid, before ProcessRequest runs.
  EXPECT_EQ(testing::Exchange(server->port(), "BAD request\n"), "");
  // ProcessRequest returns false, so the connection closes without an answer.
  EXPECT_EQ(testing::Exchange(server->port(), "DROP\n"), "");
  EXPECT_EQ(testing::Exchange(server->port(), "THROW\n"), "");
  EXPECT_EQ(testing::Exchange(server->port(), "ECHO fine\n"), "fine");
  std::string log = LogText();
  EXPECT_NE(log.find("Request larger than the limit.\t[ClientThread]\t[1000]"), std::string::npos);
  EXPECT_NE(log.find("Malformed request header.\t[ClientThread]\t[0]"), std::string::npos);
  EXPECT_NE(log.find("ParseRequest failure.\t[ClientThread]\t[0]"), std::string::npos);
}

TEST_F(SocketServerTest, ConnectionsBeyondTheCapAreClosedAndOthersServed) {
  ServerLimits limits;
  // The cap is two connections, so a third one has no room.
  limits.max_connections = 2;
  auto server = Start(limits);
  platform::Socket first = Connect(server->port());
  platform::Socket second = Connect(server->port());
  // Polls for up to about 2 s, because Connect can return before the server has started the client
  // threads.
  for (int i = 0; i < 200 && server->TEST_active_clients() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server->TEST_active_clients(), 2u);
  // The two silent connections have normally waited less than the default 1000 ms eviction age, so
  // neither is dropped and the newcomer is refused.
  EXPECT_EQ(testing::Exchange(server->port(), "ECHO refused\n"), "");
  EXPECT_NE(LogText().find("Too many connections, one refused.\t[AddClient]\t[2]"),
            std::string::npos);

  ASSERT_TRUE(SendAll(first, "ECHO one\n"));
  EXPECT_EQ(ReadUntilClosed(first), "one");
  // Waits until the first connection has left the active list before a new one is tried.
  for (int i = 0; i < 200 && server->TEST_active_clients() > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::Exchange(server->port(), "ECHO room again\n"), "room again");
}

TEST_F(SocketServerTest, SlowClientsCannotShutOthersOut) {
  ServerLimits limits;
  limits.max_connections = 4;
  limits.receive_deadline_ms = 1500;
  // Connections waiting longer than 200 ms may be evicted, and a request must arrive whole within
  // 1500 ms.
  limits.evict_waiting_after_ms = 200;
  auto server = Start(limits);
  // Every connection taken by a client that never finishes its request.
  std::vector<platform::Socket> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(Connect(server->port()));
    // "EC" has no newline, so each of these connections stays waiting for its request.
    ASSERT_TRUE(SendAll(slow.back(), "EC"));
  }
  for (int i = 0; i < 200 && server->TEST_active_clients() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server->TEST_active_clients(), 4u);
  // 300 ms puts all four slow connections past the 200 ms eviction age.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 3; ++i) {
    // Each exchange finds every slot taken and gets in only by dropping the longest-waiting slow
    // connection.
    EXPECT_EQ(testing::Exchange(server->port(), "ECHO page\n"), "page") << i;
  }
  EXPECT_NE(LogText().find("Too many connections, the longest waiting one dropped.\t[AddClient]"),
            std::string::npos);

  // A client that trickles its request is dropped long before the request deadline.
  platform::Socket trickle = Connect(server->port());
  Clock::time_point start = Clock::now();
  bool broken = false;
  // Bytes with no newline never complete the request; the 1500 ms receive deadline ends the
  // connection long before the default 30 s request deadline.
  while (!broken && Clock::now() - start < std::chrono::seconds(8)) {
    broken = !SendAll(trickle, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(broken);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_NE(LogText().find("Request not received in time.\t[ClientThread]\t[1500]"),
            std::string::npos);
}

TEST_F(SocketServerTest, KeepAliveServesTheNextRequestOnTheSameConnection) {
  auto server = Start();
  platform::Socket socket = Connect(server->port());
  // KEEP asks the server to keep the connection open after answering.
  ASSERT_TRUE(SendAll(socket, "KEEP\n"));
  char buffer[16];
  socket.SetReceiveTimeout(5000);
  std::string first;
  // Reads exactly the five bytes of "kept\n"; ReadUntilClosed would wait for a close that does not
  // come.
  while (first.size() < 5) {
    platform::IoResult r = socket.Receive(buffer, sizeof buffer);
    ASSERT_EQ(r.status, platform::IoStatus::kOk);
    first.append(buffer, r.bytes);
  }
  EXPECT_EQ(first, "kept\n");
  // ECHO does not keep the connection, so the server closes after this second answer.
  ASSERT_TRUE(SendAll(socket, "ECHO again\n"));
  EXPECT_EQ(ReadUntilClosed(socket), "again");
}

TEST_F(SocketServerTest, ShutdownEndsEveryThreadAndRunCanFollow) {
  // Thread count before any server exists, so the server's own threads can be counted on top of
  // it.
  size_t baseline = platform::ProcessThreadCount();
  {
    auto server = Start();
    platform::Socket idle1 = Connect(server->port());
    platform::Socket idle2 = Connect(server->port());
    platform::Socket partial = Connect(server->port());
    ASSERT_TRUE(SendAll(partial, "ECHO never finished"));
    for (int i = 0; i < 200 && server->TEST_active_clients() < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The accept and helper threads plus one client thread per connection.
    EXPECT_EQ(platform::ProcessThreadCount(), baseline + 2 + 3);

    EXPECT_TRUE(server->Shutdown());
    EXPECT_FALSE(server->running());
    // Shutdown has ended and joined every thread, the client threads included.
    EXPECT_EQ(platform::ProcessThreadCount(), baseline);
    // The half-sent request gets no answer, only the close.
    EXPECT_EQ(ReadUntilClosed(partial), "");
    // A second Shutdown reports false because the server is no longer running.
    EXPECT_FALSE(server->Shutdown());
    // Ending connections at shutdown writes nothing to the log.
    EXPECT_EQ(LogText(), "");

    // The same object can run again after Shutdown.
    ASSERT_TRUE(server->Run(0, 10000));
    EXPECT_EQ(testing::Exchange(server->port(), "ECHO restarted\n"), "restarted");
  }
  // The destructor's Shutdown left no thread behind.
  EXPECT_EQ(platform::ProcessThreadCount(), baseline);
}

TEST_F(SocketServerTest, FinishedClientThreadsAreReapedWhileRunning) {
  size_t baseline = platform::ProcessThreadCount();
  auto server = Start();
  // 300 connections one after another, each leaving a finished client thread for the helper to
  // reap.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(testing::Exchange(server->port(), "ECHO x\n"), "x");
  }
  size_t count = 0;
  // Polls for up to about 2 s, because reaping happens in batches of kReapBatch or every
  // kReapIntervalMs.
  for (int i = 0; i < 100; ++i) {
    count = platform::ProcessThreadCount();
    if (count == baseline + 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(count, baseline + 2);  // the accept and helper threads
}

TEST_F(SocketServerTest, RunningTwiceFailsAndIsLogged) {
  auto server = Start();
  // Run while already running fails and logs a thread-launch failure under [Run].
  EXPECT_FALSE(server->Run(server->port(), 10000));
  // The failed second Run does not stop the server that is already running.
  EXPECT_TRUE(server->running());
  EXPECT_NE(LogText().find(std::string(" - ") + platform::SystemCalls().start_thread +
                           "(...) failure, for Launch Thread.\t[Run]\t["),
            std::string::npos);
  EXPECT_EQ(testing::Exchange(server->port(), "ECHO still\n"), "still");
}

TEST_F(SocketServerTest, APortInUseFailsInBindAndLeavesListenFailedClear) {
  int error = 0;
  platform::Socket holder = platform::Socket::CreateTcp(&error);
  // Port 0 lets the system pick; the holder keeps that port taken.
  ASSERT_EQ(holder.Bind({platform::kLoopbackAddress, 0}), 0);
  ASSERT_EQ(holder.Listen(), 0);
  uint16_t taken = holder.LocalAddress().port;

  LineServer server(log_path(), {});
  // The port is in use, so the accept thread fails in bind.
  EXPECT_FALSE(server.Run(taken, 10000));
  EXPECT_FALSE(server.running());
  EXPECT_TRUE(server.launch_failed());
  // Clear because bind failed rather than listen, so trying another port can still work.
  EXPECT_FALSE(server.listen_failed());
  EXPECT_NE(LogText().find("bind(...) failure.\t[AcceptThread]\t[" + std::to_string(EADDRINUSE) +
                           "]\n"),
            std::string::npos);
  // False because this server never started.
  EXPECT_FALSE(server.Shutdown());
}

}  // namespace
}  // namespace cmdserver
