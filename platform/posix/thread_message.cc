// SPDX-License-Identifier: MIT
// A thread's queue is a listening Unix packet socket named "thread-<id>" in the
// user's runtime folder (mode 0700, so only the user can post). Posting
// connects, sends one 24-byte record and closes; the record waits in the
// pending connection until the owner accepts it, so the queue holds as many
// messages as the listen backlog allows. Anything else arriving is dropped.
#include "platform/thread_message.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/descriptor.h"
#include "platform/roots.h"

namespace platform {
namespace {

constexpr uint32_t kWireMagic = 0x56544d31;  // "VTM1"

struct WireMessage {
  uint32_t magic;
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
};
static_assert(sizeof(WireMessage) == 24);

// The socket address of a queue. A runtime folder too deep for a socket
// address is reached through the process's handle on it instead.
class QueueAddress {
 public:
  explicit QueueAddress(uint32_t thread_id)
      : path_(UserRuntimeDirectory() + "/thread-" + std::to_string(thread_id)) {
    address_.sun_family = AF_UNIX;
    std::string target = path_;
    if (target.size() >= sizeof address_.sun_path) {
      folder_.Reset(open(UserRuntimeDirectory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!folder_.valid()) return;
      target = "/proc/self/fd/" + std::to_string(Descriptor(folder_)) + "/thread-" +
               std::to_string(thread_id);
    }
    memcpy(address_.sun_path, target.c_str(), target.size() + 1);
    length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
  }
  QueueAddress(const QueueAddress&) = delete;
  QueueAddress& operator=(const QueueAddress&) = delete;

  bool ok() const { return length_ != 0; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t length() const { return length_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  sockaddr_un address_{};
  socklen_t length_ = 0;
  FileHandle folder_;  // the runtime folder, when its path is too long
};

// How long the owner waits for the record of a connection it accepted; a
// poster sends it right after connecting.
constexpr int kRecordWaitMs = 200;

// Connects to `address`, sends one record and closes; only calls that are
// safe inside a signal handler.
bool SendRecord(const QueueAddress& address, const WireMessage& wire) {
  SocketHandle socket_handle(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket_handle.valid()) return false;
  const int fd = Descriptor(socket_handle);
  int rc;
  do {
    rc = connect(fd, address.get(), address.length());
  } while (rc != 0 && errno == EINTR);
  return rc == 0 &&
         send(fd, &wire, sizeof wire, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof wire);
}

// What the signal handler needs, prepared before it is installed.
QueueAddress* g_signal_address = nullptr;

void PostQuitFromSignal(int) {
  int saved = errno;
  SendRecord(*g_signal_address, WireMessage{kWireMagic, kQuitMessage, 0, 0});
  errno = saved;
}

// The record of one accepted connection, when it is a well-formed one.
std::optional<ThreadMessage> ReadRecord(int connection) {
  struct pollfd p{connection, POLLIN, 0};
  if (poll(&p, 1, kRecordWaitMs) <= 0) return std::nullopt;
  WireMessage wire{};
  ssize_t n = recv(connection, &wire, sizeof wire, MSG_DONTWAIT | MSG_TRUNC);
  if (n != static_cast<ssize_t>(sizeof wire) || wire.magic != kWireMagic) return std::nullopt;
  return ThreadMessage{wire.message, wire.wparam, wire.lparam};
}

void SetTerminationHandler(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

uint32_t RegisterMessageName(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return 0xC000u + (hash % 0x4000u);
}

bool PostToThread(uint32_t thread_id, const ThreadMessage& message) {
  if (thread_id == 0) return false;
  QueueAddress address(thread_id);
  return address.ok() &&
         SendRecord(address, {kWireMagic, message.message, message.wparam, message.lparam});
}

std::unique_ptr<MessageQueue> MessageQueue::Create(std::string* error) {
  uint32_t id = CurrentThreadId();
  QueueAddress address(id);
  auto fail = [&](const char* what) -> std::unique_ptr<MessageQueue> {
    if (error) *error = std::string(what) + " " + address.path() + ": " + strerror(errno);
    return nullptr;
  };
  if (!address.ok()) return fail("cannot reach");
  FileHandle queue(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!queue.valid()) return fail("cannot make a socket for");
  // A socket file with our id was left by an ended thread that had it before.
  unlink(address.path().c_str());
  const int fd = Descriptor(queue);
  if (bind(fd, address.get(), address.length()) != 0 || listen(fd, SOMAXCONN) != 0)
    return fail("cannot listen on");
  return std::unique_ptr<MessageQueue>(new MessageQueue(std::move(queue), id, address.path()));
}

MessageQueue::~MessageQueue() {
  if (handles_signals_) {
    SetTerminationHandler(SIG_DFL);
    delete g_signal_address;
    g_signal_address = nullptr;
  }
  handle_.Reset();
  unlink(address_.c_str());
}

std::optional<ThreadMessage> MessageQueue::Get(int timeout_ms) {
  int fd = Descriptor(handle_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    SocketHandle connection(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (connection.valid()) {
      std::optional<ThreadMessage> message = ReadRecord(Descriptor(connection));
      if (message) return message;
      continue;  // not one of ours: drop it
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    int wait = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    struct pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready == 0) return std::nullopt;
    if (ready < 0 && errno != EINTR) return std::nullopt;
  }
}

bool MessageQueue::QuitOnTerminationSignals() {
  if (g_signal_address) return handles_signals_;
  g_signal_address = new QueueAddress(thread_id_);
  handles_signals_ = true;
  SetTerminationHandler(PostQuitFromSignal);
  return true;
}

}  // namespace platform
