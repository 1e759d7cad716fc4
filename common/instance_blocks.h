// SPDX-License-Identifier: MIT
// The names of the programs' instance blocks (platform/single_instance_block.h).
// Each name is also registered as the message that wakes the block's owner.
#ifndef VELLUM_COMMON_INSTANCE_BLOCKS_H_
#define VELLUM_COMMON_INSTANCE_BLOCKS_H_

#include <cstdint>

#include "platform/single_instance_block.h"

namespace common {

inline constexpr char kShelfBlockName[] = "VelWorld/{579970F5-71C7-4ac5-86C2-FE1BDB0C05AB}";
inline constexpr char kReaderBlockName[] = "VelWorld/{24F67E8B-BE34-4035-A103-B8C009A0B9C9}";
inline constexpr char kUpdaterBlockName[] = "VelWorld/{3C1973D6-DC6D-45f8-93D8-704B122A7337}";

// The thread id the block's first instance recorded. A first instance records
// it right after creating the block, so a later start that comes in between
// waits up to two seconds for it; 0 when none came.
uint32_t WaitForOwnerThread(platform::SingleInstanceBlock& block);

}  // namespace common

#endif  // VELLUM_COMMON_INSTANCE_BLOCKS_H_
