// SPDX-License-Identifier: MIT
#include "platform/message_loop.h"

namespace platform {

int MessageLoop::Run() { return RunUntil({}); }

int MessageLoop::RunUntil(const std::function<bool()>& done) {
  if (quit_received_) return quit_code_;
  ++depth_;
  int result = 0;
  for (;;) {
    if (quit_received_) {
      result = quit_code_;
      break;
    }
    if (ending_depth_ == depth_) {
      ending_depth_ = 0;
      result = end_code_;
      break;
    }
    if (done && done()) break;
    std::optional<ThreadMessage> message = queue_->Get(-1);
    if (!message) {
      // A wait without limit only fails when the queue itself broke; nothing
      // can reach the thread any more, so the program ends as if told to.
      quit_received_ = true;
      quit_code_ = -1;
      continue;
    }
    if (message->message == kQuitMessage) {
      quit_received_ = true;
      quit_code_ = static_cast<int>(message->wparam);
      continue;
    }
    if (handler_) handler_(*message);
  }
  --depth_;
  return result;
}

void MessageLoop::EndRun(int code) {
  if (depth_ == 0) return;
  ending_depth_ = depth_;
  end_code_ = code;
}

}  // namespace platform
