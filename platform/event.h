// SPDX-License-Identifier: MIT
// A manual-reset event that socket waits can watch, and the waits themselves.
//
// An Event starts cleared; Set() makes it set for good (there is no reset), so
// every thread waiting on it, now or later, wakes. Set() and IsSet() are safe
// from any thread. The Event must outlive every wait that watches it.
#ifndef VELLUM_PLATFORM_EVENT_H_
#define VELLUM_PLATFORM_EVENT_H_

#include <cstdint>

#include "platform/native_handle.h"
#include "platform/socket.h"

namespace platform {

class Event {
 public:
  // On failure the event is invalid and *error holds the system's error number.
  explicit Event(int* error);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool valid() const { return handle_.valid(); }
  void Set();
  bool IsSet() const;

  // For the back-end's wait functions only.
  const FileHandle& handle() const { return handle_; }

 private:
  FileHandle handle_;
};

enum class WaitResult {
  kEvent,    // the event is set (it wins over a ready socket)
  kSocket,   // the socket is ready; see SocketReadiness
  kTimeout,
  kFailed,   // *error holds the system's error number
};

struct SocketReadiness {
  bool readable = false;  // data, a pending connection, end-of-stream or hang-up
  bool writable = false;
  bool broken = false;    // an error is pending on the socket
};

// What a wait watches a socket for; errors and hang-ups are always reported.
enum class SocketInterest { kRead, kWrite };

// Waits until `event` is set or `socket` is ready for `interest`. A negative
// `timeout_ms` waits without limit.
WaitResult WaitForSocket(const Socket& socket, SocketInterest interest, const Event& event,
                         int timeout_ms, SocketReadiness* readiness, int* error);

// Waits until `event` is set; false on time-out or failure.
bool WaitForEvent(const Event& event, int timeout_ms);

}  // namespace platform

#endif  // VELLUM_PLATFORM_EVENT_H_
