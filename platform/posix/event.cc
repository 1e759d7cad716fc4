// SPDX-License-Identifier: MIT
// The event is an eventfd that is written once and never read, so it stays
// readable for every poll() that watches it.
#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/descriptor.h"

namespace platform {

Event::Event(int* error) {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  *error = fd < 0 ? errno : 0;
  handle_.Reset(fd);
}

Event::~Event() = default;

void Event::Set() {
  uint64_t one = 1;
  // The counter cannot overflow from a handful of writes, so this only fails
  // with EINTR, which is retried.
  while (write(Descriptor(handle_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Event::IsSet() const { return WaitForEvent(*this, 0); }

WaitResult WaitForSocket(const Socket& socket, SocketInterest interest, const Event& event,
                         int timeout_ms, SocketReadiness* readiness, int* error) {
  pollfd fds[2] = {};
  fds[0].fd = Descriptor(event.handle());
  fds[0].events = POLLIN;
  fds[1].fd = Descriptor(socket.handle());
  fds[1].events = interest == SocketInterest::kWrite ? POLLOUT : POLLIN;
  int n;
  do {
    n = poll(fds, 2, timeout_ms < 0 ? -1 : timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = errno;
    return WaitResult::kFailed;
  }
  if (n == 0) return WaitResult::kTimeout;
  if (fds[0].revents != 0) return WaitResult::kEvent;
  short ev = fds[1].revents;
  readiness->readable = (ev & POLLIN) != 0 || (ev & POLLHUP) != 0;
  readiness->writable = (ev & POLLOUT) != 0;
  readiness->broken = (ev & (POLLERR | POLLNVAL)) != 0;
  return WaitResult::kSocket;
}

bool WaitForEvent(const Event& event, int timeout_ms) {
  pollfd fd{};
  fd.fd = Descriptor(event.handle());
  fd.events = POLLIN;
  int n;
  do {
    n = poll(&fd, 1, timeout_ms < 0 ? -1 : timeout_ms);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

}  // namespace platform
