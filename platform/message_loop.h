// SPDX-License-Identifier: MIT
// The message loop of a program's main thread: it reads the thread's queue and
// hands every message to one handler. Modal steps (dialogs, pages waiting for
// an answer) run a nested level of the same loop, so messages posted by other
// processes keep being handled while they wait.
//
// Tied to the thread that owns the queue: every call comes from that thread,
// usually from inside a handler.
#ifndef VELLUM_PLATFORM_MESSAGE_LOOP_H_
#define VELLUM_PLATFORM_MESSAGE_LOOP_H_

#include <functional>

#include "platform/thread_message.h"

namespace platform {

class MessageLoop {
 public:
  using Handler = std::function<void(const ThreadMessage&)>;

  // REQUIRES: `queue` outlives the loop.
  explicit MessageLoop(MessageQueue* queue) : queue_(queue) {}
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Receives every message but the quit message, at every level.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Runs one level: dispatches messages until EndRun() is called for this
  // level, which then returns that code, or until a quit message arrives,
  // which ends this level and every enclosing one with the quit's code (a
  // queue that breaks counts as a quit with code -1). After a quit every
  // further Run() returns at once.
  int Run();
  // As Run(), and the level also ends, with code 0, once `done` returns true.
  // `done` is asked before every wait, so whoever makes it true (on any
  // thread) then posts a message to this thread to wake it; a message with
  // number 0 does nothing else.
  int RunUntil(const std::function<bool()>& done);

  // Ends the innermost running level once the current handler returns.
  void EndRun(int code);

  // The id other threads and processes post to this loop's thread with.
  uint32_t thread_id() const { return queue_->thread_id(); }
  bool quit_received() const { return quit_received_; }
  int depth() const { return depth_; }

 private:
  MessageQueue* queue_;
  Handler handler_;
  int depth_ = 0;
  int ending_depth_ = 0;  // the level EndRun asked to end, 0 for none
  int end_code_ = 0;
  bool quit_received_ = false;
  int quit_code_ = 0;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_MESSAGE_LOOP_H_
