// SPDX-License-Identifier: MIT
// Loopback sockets a test holds: a port kept taken, a listener whose
// connections the test accepts (and then leaves unanswered, or closes), or a
// port that was free a moment ago. Through platform::Socket, so tests
// outside platform/ never call the socket functions themselves.
#ifndef VELLUM_PLATFORM_TESTING_TEST_LISTENER_H_
#define VELLUM_PLATFORM_TESTING_TEST_LISTENER_H_

#include <cstdint>

#include "platform/socket.h"

namespace platform::testing {

class TestListener {
 public:
  // Binds 127.0.0.1:`port` (0: a port the system picks) and, with `listen`,
  // listens on it. ok() tells whether that worked.
  explicit TestListener(uint16_t port = 0, bool listen = true);

  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  // Waits up to `timeout_ms` for a connection and accepts it; an invalid
  // socket when none came.
  Socket Accept(int timeout_ms);

 private:
  Socket socket_;
  uint16_t port_ = 0;
  bool ok_ = false;
};

// A loopback port nobody used a moment ago.
uint16_t FreeLoopbackPort();

}  // namespace platform::testing

#endif  // VELLUM_PLATFORM_TESTING_TEST_LISTENER_H_
