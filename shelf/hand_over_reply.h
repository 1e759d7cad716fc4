// SPDX-License-Identifier: MIT
// What a running shelf tells a later start about the command line the later
// start handed over, so that the terminal where it was typed shows what
// came of it (an import's progress and failures, for instance).
//
// The later start puts its own main thread's id in the wake message. The
// running shelf writes its report into a private file of the user's runtime
// folder named after that id, and posts the reply message when the report
// is complete. The later start prints the file as it grows, until the reply
// message comes or the running shelf is gone, then deletes it.
//
// Both sides belong to their process's main thread.
#ifndef VELLUM_SHELF_HAND_OVER_REPLY_H_
#define VELLUM_SHELF_HAND_OVER_REPLY_H_

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "platform/message_loop.h"

namespace shelf {

// The message a running shelf posts to a later start when its report is
// complete (registered, so the same in every process).
uint32_t HandOverReplyMessage();

// The report file for the later start whose main thread is `thread_id`.
std::string HandOverReplyPath(uint32_t thread_id);

// The running shelf's side: a report to the later start `thread_id`.
class HandOverReply {
 public:
  // Nothing is written, and nothing posted, when `thread_id` is 0 (a start
  // that asked for no report).
  explicit HandOverReply(uint32_t thread_id);
  // Posts the reply message: the report is complete.
  ~HandOverReply();
  HandOverReply(const HandOverReply&) = delete;
  HandOverReply& operator=(const HandOverReply&) = delete;

  // The report; every write reaches the file at once. Null without a later start.
  std::ostream* stream() { return file_ ? file_.get() : nullptr; }
  void Line(const std::string& text);

 private:
  const uint32_t thread_id_;
  std::unique_ptr<std::ofstream> file_;
};

// The later start's side: prints the report of the shelf whose main thread
// is `owner_thread` on `out` until it is complete, the running shelf has
// ended, or no report began within a few seconds (a shelf that sends none).
// Runs a level of `loop`; the loop's handler must call `Received` with every
// message. REQUIRES: the wake message carried loop->thread_id().
class HandOverReplyReader {
 public:
  HandOverReplyReader(platform::MessageLoop* loop, uint32_t owner_thread, std::ostream& out);
  void Run();
  // True when the message was the reply message (and is taken).
  bool Received(const platform::ThreadMessage& message);

 private:
  // Prints what the file gained since the last call.
  void PrintNew();

  platform::MessageLoop* const loop_;
  const uint32_t owner_thread_;
  std::ostream& out_;
  const std::string path_;
  std::streamoff printed_ = 0;
  bool complete_ = false;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_HAND_OVER_REPLY_H_
