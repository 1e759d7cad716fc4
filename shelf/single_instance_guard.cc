// SPDX-License-Identifier: MIT
#include "shelf/single_instance_guard.h"

#include "common/instance_blocks.h"
#include "platform/thread_message.h"

namespace shelf {

std::unique_ptr<SingleInstanceGuard> SingleInstanceGuard::Register(
    uint32_t main_thread_id, const std::string& command_line, std::string* error) {
  uint32_t message = platform::RegisterMessageName(common::kShelfBlockName);
  auto block = platform::SingleInstanceBlock::CreateOrOpen(common::kShelfBlockName, error);
  if (!block) return nullptr;
  std::unique_ptr<SingleInstanceGuard> guard(new SingleInstanceGuard(std::move(block), message));
  platform::SingleInstanceBlock& b = *guard->block_;
  if (b.created()) {
    // The thread id goes in last: a later start waits for it, so it never
    // writes its command line before this one's.
    b.set_window_word(0);
    b.set_command_line(command_line);
    b.set_thread_id(main_thread_id);
  } else {
    uint32_t owner = common::WaitForOwnerThread(b);
    b.set_command_line(command_line);
    // The wake carries this start's thread, where the running shelf reports
    // what came of the command line (hand_over_reply.h).
    guard->handed_over_ = platform::PostToThread(owner, {message, main_thread_id, 0});
  }
  return guard;
}

}  // namespace shelf
