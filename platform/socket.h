// SPDX-License-Identifier: MIT
// IPv4 TCP sockets over the loopback and local network.
//
// A Socket owns one system socket and closes it when destroyed; it is
// move-only and used by one thread at a time. Listening and accepted sockets
// are non-blocking (pair them with WaitForSocket in event.h); client sockets
// made by Connect block, with an optional receive time-out. No call raises a
// signal when the peer has gone away. Errors are the system's error numbers
// (errno here), 0 meaning success.
#ifndef VELLUM_PLATFORM_SOCKET_H_
#define VELLUM_PLATFORM_SOCKET_H_

#include <cstddef>
#include <cstdint>

#include "platform/native_handle.h"

namespace platform {

class RandomAccessFile;

// 127.0.0.1 in host byte order.
inline constexpr uint32_t kLoopbackAddress = 0x7F000001;

// An IPv4 address and port, both in host byte order.
struct SocketAddress {
  uint32_t ip = kLoopbackAddress;
  uint16_t port = 0;
};

enum class IoStatus {
  kOk,          // `bytes` were transferred
  kWouldBlock,  // a non-blocking socket has nothing to give or no room
  kClosed,      // the peer closed its side (receive only)
  kFailed,      // `error` holds the system's error number
};

struct IoResult {
  IoStatus status = IoStatus::kFailed;
  size_t bytes = 0;
  int error = 0;
};

struct AcceptResult;

class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept = default;
  Socket& operator=(Socket&& other) noexcept = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A new non-blocking stream socket; invalid with *error set on failure.
  static Socket CreateTcp(int* error);
  // A blocking socket connected to `address`; invalid with *error set on failure.
  static Socket Connect(SocketAddress address, int* error);

  bool valid() const { return handle_.valid(); }

  // Binds to `address`, allowing a port still in TIME_WAIT to be reused (never
  // one that another socket is listening on). Returns 0 or the error.
  int Bind(SocketAddress address);
  // Listens with the largest backlog the system allows. Returns 0 or the error.
  int Listen();
  // The address the socket is bound to (port 0 if unknown).
  SocketAddress LocalAddress() const;

  // Accepts one pending connection as a non-blocking socket.
  AcceptResult Accept();

  // REQUIRES: size > 0 (a zero result means the peer closed).
  IoResult Receive(char* buffer, size_t size);
  IoResult Send(const char* data, size_t size);
  // Sends up to `size` bytes of `file` from `offset` without copying them
  // through the caller. kOk with 0 bytes means the file ended before
  // `offset` + `size`.
  IoResult SendFile(const RandomAccessFile& file, uint64_t offset, size_t size);
  // Ends the sending direction; the peer reads end-of-stream.
  void ShutdownSend();
  // Ends both directions: a thread waiting on the socket wakes and reads
  // end-of-stream. Safe while another thread waits on it.
  void ShutdownBoth();

  // Option setters; each returns 0 or the error.
  int SetNoDelay();
  int SetSendBufferSize(int bytes);
  int SetReceiveBufferSize(int bytes);
  int SetReceiveTimeout(int milliseconds);

  void Close();

  // For the back-end's wait functions only.
  const SocketHandle& handle() const { return handle_; }

 private:
  explicit Socket(SocketHandle handle) : handle_(std::move(handle)) {}
  SocketHandle handle_;
};

struct AcceptResult {
  IoStatus status = IoStatus::kFailed;  // kOk, kWouldBlock or kFailed
  Socket socket;
  SocketAddress peer;
  int error = 0;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_SOCKET_H_
