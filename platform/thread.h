// SPDX-License-Identifier: MIT
// A joinable thread with a chosen stack size. Stacks of a chosen size are
// reused from thread to thread (once the earlier thread has been joined), so
// services that start a thread per task do not pay for a new stack each time.
//
// Move-only; owned by one thread at a time. The body must not throw.
#ifndef VELLUM_PLATFORM_THREAD_H_
#define VELLUM_PLATFORM_THREAD_H_

#include <cstddef>
#include <functional>

#include "platform/native_handle.h"

namespace platform {

class Thread {
 public:
  Thread() = default;
  // REQUIRES: joined or never started.
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body` on a new thread whose stack holds `stack_bytes` (0: the
  // system's default). Returns 0, or the system's error number when no thread
  // could be started.
  int Start(std::function<void()> body, size_t stack_bytes);
  // Waits until the body has returned.
  void Join();
  bool joinable() const { return handle_.valid(); }

 private:
  ThreadHandle handle_;         // valid from Start until Join
  void* stack_base_ = nullptr;  // a stack of our own, or none
  size_t stack_bytes_ = 0;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_THREAD_H_
