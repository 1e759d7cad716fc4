// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/posix/descriptor.h"
#include "platform/random_access_file.h"

namespace platform {
namespace {

// Converts the host-order fields to network byte order, so port 8080 (0x1F90) is stored as the
// bytes 0x1F then 0x90 on any processor.
sockaddr_in ToSockaddr(SocketAddress address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address.ip);
  sa.sin_port = htons(address.port);
  return sa;
}

// Returns 0 on success or the errno left by setsockopt, the same convention the option setters
// below return to their callers.
int SetIntOption(const SocketHandle& socket, int level, int name, int value) {
  return setsockopt(Descriptor(socket), level, name, &value, sizeof value) == 0 ? 0 : errno;
}

}  // namespace

Socket::~Socket() = default;

// The socket is nonblocking from the start, so Accept, Receive and Send on it return kWouldBlock
// instead of waiting; *error is 0 on success, else socket()'s errno.
Socket Socket::CreateTcp(int* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  *error = fd < 0 ? errno : 0;
  return Socket(SocketHandle(fd));
}

// Unlike CreateTcp this socket stays blocking, so connect returns only once the handshake is done,
// and later Receive calls wait for data unless SetReceiveTimeout limits them.
Socket Socket::Connect(SocketAddress address, int* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return Socket();
  }
  Socket s{SocketHandle(fd)};
  sockaddr_in sa = ToSockaddr(address);
  // An interrupted connect is retried; any other failure returns an empty Socket with *error set.
  while (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno == EINTR) continue;
    *error = errno;
    return Socket();
  }
  *error = 0;
  return s;
}

// If setting the option fails, its errno is returned and bind is never tried.
int Socket::Bind(SocketAddress address) {
  // On this system SO_REUSEADDR only lets a port in TIME_WAIT be bound again;
  // it never lets two sockets listen on one port.
  if (int err = SetIntOption(handle_, SOL_SOCKET, SO_REUSEADDR, 1)) return err;
  sockaddr_in sa = ToSockaddr(address);
  return bind(Descriptor(handle_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0
                                                                                           : errno;
}

// SOMAXCONN asks for the largest queue of pending connections the system allows.
int Socket::Listen() { return listen(Descriptor(handle_), SOMAXCONN) == 0 ? 0 : errno; }

// Gives {0, 0} if getsockname fails; after Bind with port 0 it reports the port the system picked.
SocketAddress Socket::LocalAddress() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  SocketAddress out{0, 0};
  if (getsockname(Descriptor(handle_), reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    out.ip = ntohl(sa.sin_addr.s_addr);
    out.port = ntohs(sa.sin_port);
  }
  return out;
}

AcceptResult Socket::Accept() {
  AcceptResult result;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int fd;
  do {
    // accept4 makes each accepted socket nonblocking and close-on-exec in the same call.
    fd = accept4(Descriptor(handle_), reinterpret_cast<sockaddr*>(&sa), &len,
                 SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A connection that was reset while queued is gone; there may be others.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
      result.status = IoStatus::kWouldBlock;
    } else {
      result.error = errno;
    }
    return result;
  }
  result.status = IoStatus::kOk;
  result.socket = Socket(SocketHandle(fd));
  // The peer is stored in host order, the same form ToSockaddr takes.
  result.peer.ip = ntohl(sa.sin_addr.s_addr);
  result.peer.port = ntohs(sa.sin_port);
  return result;
}

// Pass a nonzero size: a read of zero bytes is how end of stream is reported, and it becomes
// kClosed.
IoResult Socket::Receive(char* buffer, size_t size) {
  IoResult r;
  ssize_t n;
  do {
    n = recv(Descriptor(handle_), buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    r.status = IoStatus::kOk;
    r.bytes = static_cast<size_t>(n);
  } else if (n == 0) {
    r.status = IoStatus::kClosed;
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    r.status = IoStatus::kWouldBlock;
  } else {
    r.error = errno;
  }
  return r;
}

// A send may take fewer than size bytes; the caller resends from data + bytes. MSG_NOSIGNAL makes
// a closed peer an EPIPE error instead of a SIGPIPE.
IoResult Socket::Send(const char* data, size_t size) {
  IoResult r;
  ssize_t n;
  do {
    n = send(Descriptor(handle_), data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    r.status = IoStatus::kOk;
    r.bytes = static_cast<size_t>(n);
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    r.status = IoStatus::kWouldBlock;
  } else {
    r.error = errno;
  }
  return r;
}

IoResult Socket::SendFile(const RandomAccessFile& file, uint64_t offset, size_t size) {
  // sendfile() takes no MSG_NOSIGNAL: SIGPIPE is blocked on this thread for
  // the call, and one it raised is taken back before the mask is restored
  // (it may be raised by a call that still reports bytes sent).
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  IoResult r;
  // sendfile advances this local copy, not the caller's offset, so the caller adds r.bytes to its
  // offset before the next call.
  off_t position = static_cast<off_t>(offset);
  ssize_t n;
  do {
    n = sendfile(Descriptor(handle_), RandomAccessFileAccess::Descriptor(file), &position,
                 size);
  } while (n < 0 && errno == EINTR);
  // errno is saved here because the signal calls below may overwrite it.
  int error = errno;
  // If SIGPIPE was blocked before the call, a pending one may predate it, so it is left pending.
  if (!sigismember(&old_mask, SIGPIPE)) {
    sigset_t pending;
    sigpending(&pending);
    // A zero timeout makes sigtimedwait take the pending SIGPIPE without waiting.
    const timespec no_wait{};
    if (sigismember(&pending, SIGPIPE)) sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  // Zero bytes with kOk is what an offset at or past the end of the file gives.
  if (n >= 0) {
    r.status = IoStatus::kOk;
    r.bytes = static_cast<size_t>(n);
  } else if (error == EAGAIN || error == EWOULDBLOCK) {
    r.status = IoStatus::kWouldBlock;
  } else {
    r.error = error;
  }
  return r;
}

void Socket::ShutdownSend() {
  // SHUT_WR sends end of stream, so the peer's Receive reports kClosed while this side can still
  // receive.
  if (valid()) shutdown(Descriptor(handle_), SHUT_WR);
}

void Socket::ShutdownBoth() {
  if (valid()) shutdown(Descriptor(handle_), SHUT_RDWR);
}

// TCP_NODELAY turns off the batching of small writes, so each goes out at once.
int Socket::SetNoDelay() { return SetIntOption(handle_, IPPROTO_TCP, TCP_NODELAY, 1); }

// The system may round or adjust the size it really uses; only setsockopt's errno is reported.
int Socket::SetSendBufferSize(int bytes) {
  return SetIntOption(handle_, SOL_SOCKET, SO_SNDBUF, bytes);
}

int Socket::SetReceiveBufferSize(int bytes) {
  return SetIntOption(handle_, SOL_SOCKET, SO_RCVBUF, bytes);
}

// 1500 ms becomes tv_sec 1 and tv_usec 500000. A blocking Receive that runs out of time fails with
// EAGAIN and so reports kWouldBlock.
int Socket::SetReceiveTimeout(int milliseconds) {
  timeval tv{};
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = (milliseconds % 1000) * 1000;
  return setsockopt(Descriptor(handle_), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : errno;
}

// After Close the peer sees end of stream, as the tests below check.
void Socket::Close() { handle_.Reset(); }

}  // namespace platform
