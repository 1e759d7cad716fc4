// SPDX-License-Identifier: MIT
// The shelf's single-instance rule. The first start creates the shelf's
// instance block and records its main thread there; a later start writes its
// own command line into the block, wakes the first one with the block's
// registered message, and ends.
//
// Owned by the main thread. The block lives as long as the guard, so the
// guard of the first instance must live until the program ends.
#ifndef VELLUM_SHELF_SINGLE_INSTANCE_GUARD_H_
#define VELLUM_SHELF_SINGLE_INSTANCE_GUARD_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/single_instance_block.h"

namespace shelf {

class SingleInstanceGuard {
 public:
  // Registers the process whose main thread's queue is `main_thread_id`, with
  // its whole `command_line` (program path included). nullptr, with a reason
  // in *error, when the block cannot be made.
  static std::unique_ptr<SingleInstanceGuard> Register(uint32_t main_thread_id,
                                                       const std::string& command_line,
                                                       std::string* error);

  bool first_instance() const { return block_->created(); }
  // The message number that wakes the first instance.
  uint32_t wake_message() const { return wake_message_; }
  // A later instance: the first one was told about the command line.
  bool handed_over() const { return handed_over_; }
  platform::SingleInstanceBlock& block() { return *block_; }

 private:
  SingleInstanceGuard(std::unique_ptr<platform::SingleInstanceBlock> block, uint32_t message)
      : block_(std::move(block)), wake_message_(message) {}

  std::unique_ptr<platform::SingleInstanceBlock> block_;
  uint32_t wake_message_;
  bool handed_over_ = false;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_SINGLE_INSTANCE_GUARD_H_
