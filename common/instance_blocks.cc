// SPDX-License-Identifier: MIT
#include "common/instance_blocks.h"

#include <chrono>
#include <thread>

namespace common {

// Polls every 5 ms until a nonzero id appears or two seconds from the call have passed; the last
// reading is returned, which is 0 only after the deadline.
uint32_t WaitForOwnerThread(platform::SingleInstanceBlock& block) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    uint32_t id = block.thread_id();
    if (id != 0 || std::chrono::steady_clock::now() >= deadline) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace common
