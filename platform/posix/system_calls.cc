// SPDX-License-Identifier: MIT
#include "platform/system_calls.h"

namespace platform {

// A static table that lives for the whole program; each field names the POSIX call behind an
// operation, for example accept4 for accept.
const SystemCallNames& SystemCalls() {
  static constexpr SystemCallNames kNames{
      .create_socket = "socket",
      .bind = "bind",
      .listen = "listen",
      .accept = "accept4",
      .send = "send",
      .receive = "recv",
      .create_event = "eventfd",
      .wait = "poll",
      .start_thread = "pthread_create",
  };
  return kNames;
}

}  // namespace platform
