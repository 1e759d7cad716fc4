// SPDX-License-Identifier: MIT
// Threads with a given stack size run on stacks from a small pool that this
// file maps itself. The system library would map a fresh stack for each
// thread, and at every thread's end release the stack's pages and flush them
// from every processor's address cache; with one thread per connection that
// costs more than the work of the connection. A stack goes back to the pool
// when its thread has been joined.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(intptr_t), "a thread handle must fit");

// Stacks kept for reuse, per size; more are unmapped when their thread ends.
constexpr size_t kPooledStacks = 64;

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// A mapped stack: one inaccessible guard page below `size` usable bytes.
struct Stack {
  void* base = nullptr;  // the guard page
  size_t size = 0;
  void* usable() const { return static_cast<char*>(base) + PageSize(); }
};

class StackPool {
 public:
  // A stack of `size` bytes (a multiple of the page size), or an error.
  int Take(size_t size, Stack* stack) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (size_t i = 0; i < free_.size(); ++i) {
        if (free_[i].size == size) {
          *stack = free_[i];
          free_[i] = free_.back();
          free_.pop_back();
          return 0;
        }
      }
    }
    void* base = mmap(nullptr, size + PageSize(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return errno;
    if (mprotect(base, PageSize(), PROT_NONE) != 0) {
      int err = errno;
      munmap(base, size + PageSize());
      return err;
    }
    stack->base = base;
    stack->size = size;
    return 0;
  }

  void Give(const Stack& stack) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (free_.size() < kPooledStacks) {
        free_.push_back(stack);
        return;
      }
    }
    munmap(stack.base, stack.size + PageSize());
  }

 private:
  std::mutex mu_;
  std::vector<Stack> free_;  // guarded by mu_
};

StackPool& Pool() {
  // Never destroyed: threads may still be joined while the process exits.
  static StackPool* pool = new StackPool;
  return *pool;
}

void* RunBody(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

// Joining takes the handle back, so a handle that closes was never joined:
// the thread is let go rather than left unjoinable.
void ThreadHandleKind::Close(intptr_t value) { pthread_detach(static_cast<pthread_t>(value)); }

Thread::~Thread() {
  // Dropping a running thread's handle would leave nobody to wait for it.
  if (joinable()) std::abort();
}

Thread::Thread(Thread&& other) noexcept
    : handle_(std::move(other.handle_)),
      stack_base_(other.stack_base_),
      stack_bytes_(other.stack_bytes_) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (joinable()) std::abort();
    handle_ = std::move(other.handle_);
    stack_base_ = other.stack_base_;
    stack_bytes_ = other.stack_bytes_;
  }
  return *this;
}

int Thread::Start(std::function<void()> body, size_t stack_bytes) {
  if (joinable()) return EBUSY;
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) return err;
  Stack stack;
  if (stack_bytes != 0) {
    if (stack_bytes < static_cast<size_t>(PTHREAD_STACK_MIN)) {
      pthread_attr_destroy(&attr);
      return EINVAL;
    }
    size_t size = (stack_bytes + PageSize() - 1) / PageSize() * PageSize();
    int err = Pool().Take(size, &stack);
    if (err == 0) err = pthread_attr_setstack(&attr, stack.usable(), stack.size);
    if (err != 0) {
      if (stack.base) Pool().Give(stack);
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
    if (stack.base) Pool().Give(stack);
    return err;
  }
  handle_.Reset(static_cast<intptr_t>(id));
  stack_base_ = stack.base;
  stack_bytes_ = stack.size;
  return 0;
}

void Thread::Join() {
  if (!joinable()) return;
  pthread_join(static_cast<pthread_t>(handle_.Release()), nullptr);
  // The thread is gone; nothing uses its stack any more.
  if (stack_base_) Pool().Give(Stack{stack_base_, stack_bytes_});
}

}  // namespace platform
