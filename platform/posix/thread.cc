// SPDX-License-Identifier: MIT
#include "platform/thread.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

namespace platform {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread handle must fit");

void* RunBody(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

Thread::~Thread() {
  // Dropping a running thread's handle would leave it unjoinable.
  if (started_) std::abort();
}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), started_(std::exchange(other.started_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (started_) std::abort();
    handle_ = other.handle_;
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

int Thread::Start(std::function<void()> body, size_t stack_bytes) {
  if (started_) return EBUSY;
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) return err;
  if (stack_bytes != 0) {
    if (int err = pthread_attr_setstacksize(&attr, stack_bytes)) {
      pthread_attr_destroy(&attr);
      return err;
    }
  }
  auto* arg = new std::function<void()>(std::move(body));
  pthread_t id{};
  int err = pthread_create(&id, &attr, RunBody, arg);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete arg;
    return err;
  }
  handle_ = static_cast<uintptr_t>(id);
  started_ = true;
  return 0;
}

void Thread::Join() {
  if (!started_) return;
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  started_ = false;
}

}  // namespace platform
