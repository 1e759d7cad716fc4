// SPDX-License-Identifier: MIT
#include "platform/testing/test_listener.h"

#include <utility>

#include "platform/event.h"

namespace platform::testing {

TestListener::TestListener(uint16_t port, bool listen) {
  int error = 0;
  socket_ = Socket::CreateTcp(&error);
  // Evaluation stops at the first step that fails. With listen false the socket is only bound,
  // which keeps the port taken without accepting connections.
  ok_ = socket_.valid() && socket_.Bind({kLoopbackAddress, port}) == 0 &&
        (!listen || socket_.Listen() == 0);
  // Port 0 lets the system choose, so the real number is read back from the bound socket.
  if (ok_) port_ = socket_.LocalAddress().port;
}

Socket TestListener::Accept(int timeout_ms) {
  int error = 0;
  // Nothing signals this event, so only the socket or the timeout ends the wait.
  Event never(&error);
  SocketReadiness readiness;
  if (WaitForSocket(socket_, SocketInterest::kRead, never, timeout_ms, &readiness, &error) !=
      WaitResult::kSocket)
    return Socket();
  AcceptResult accepted = socket_.Accept();
  return accepted.status == IoStatus::kOk ? std::move(accepted.socket) : Socket();
}

// The temporary listener is destroyed at the end of this statement, so the port is only known to
// have been free when it was bound.
uint16_t FreeLoopbackPort() { return TestListener(0, false).port(); }

}  // namespace platform::testing
