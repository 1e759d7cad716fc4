// SPDX-License-Identifier: MIT
// The names of the system calls behind sockets, events, waits and threads, as
// the back-end makes them, so that a log line names the call that failed.
// Constant; thread-safe.
#ifndef VELLUM_PLATFORM_SYSTEM_CALLS_H_
#define VELLUM_PLATFORM_SYSTEM_CALLS_H_

namespace platform {

struct SystemCallNames {
  const char* create_socket;  // Socket::CreateTcp
  const char* bind;           // Socket::Bind
  const char* listen;         // Socket::Listen
  const char* accept;         // Socket::Accept
  const char* send;           // Socket::Send
  const char* receive;        // Socket::Receive
  const char* create_event;   // Event
  const char* wait;           // WaitForSocket, WaitForEvent
  const char* start_thread;   // Thread::Start
};

const SystemCallNames& SystemCalls();

}  // namespace platform

#endif  // VELLUM_PLATFORM_SYSTEM_CALLS_H_
