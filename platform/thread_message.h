// SPDX-License-Identifier: MIT
// Thread messages: small fixed records posted to a thread's queue by any
// thread of any process of the same user, the way the programs wake each other
// (a later start waking the first instance, the updater telling the shelf that
// an update is staged or asking a program to quit).
//
// A thread that wants messages creates its MessageQueue; its thread id, stored
// for instance in an instance block, is then the address others post to.
#ifndef VELLUM_PLATFORM_THREAD_MESSAGE_H_
#define VELLUM_PLATFORM_THREAD_MESSAGE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_handle.h"

namespace platform {

// Ends the message loop of the thread it is posted to; wparam is the exit code.
inline constexpr uint32_t kQuitMessage = 0x0012;

struct ThreadMessage {
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// The calling thread's id, unique among the running threads of the machine.
uint32_t CurrentThreadId();

// The message number registered under `name`: the same in every process, in
// 0xC000..0xFFFF. Distinct names almost always get distinct numbers; the
// suite's names are checked by a test.
uint32_t RegisterMessageName(std::string_view name);

// Queues `message` for thread `thread_id`. Never blocks. False when that
// thread has no queue (it never made one, or it has ended) or its queue is full.
// Thread-safe.
bool PostToThread(uint32_t thread_id, const ThreadMessage& message);

// The message queue of the thread that creates it, which alone reads it;
// posting to it is safe from anywhere. At most one per thread.
class MessageQueue {
 public:
  // nullptr (with a reason in *error when given) when the queue cannot be made.
  static std::unique_ptr<MessageQueue> Create(std::string* error = nullptr);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  uint32_t thread_id() const { return thread_id_; }

  // The next message, waiting at most `timeout_ms` (a negative value waits
  // without limit); std::nullopt when none came in time.
  std::optional<ThreadMessage> Get(int timeout_ms);

  // From now on an interrupt or termination signal posts kQuitMessage to this
  // queue instead of ending the process, so the program shuts down through its
  // loop. One queue of the process at a time; the queue must outlive the
  // handlers (they are reset when it is destroyed).
  bool QuitOnTerminationSignals();

 private:
  MessageQueue(FileHandle handle, uint32_t thread_id, std::string address)
      : handle_(std::move(handle)), thread_id_(thread_id), address_(std::move(address)) {}

  FileHandle handle_;  // the system's handle of the queue
  uint32_t thread_id_;
  std::string address_;
  bool handles_signals_ = false;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_THREAD_MESSAGE_H_
