// SPDX-License-Identifier: MIT
// The names of the programs' instance blocks (platform/single_instance_block.h).
// Each name is also registered as the message that wakes the block's owner.
#ifndef VELLUM_COMMON_INSTANCE_BLOCKS_H_
#define VELLUM_COMMON_INSTANCE_BLOCKS_H_

namespace common {

inline constexpr char kShelfBlockName[] = "VelWorld/{579970F5-71C7-4ac5-86C2-FE1BDB0C05AB}";
inline constexpr char kReaderBlockName[] = "VelWorld/{24F67E8B-BE34-4035-A103-B8C009A0B9C9}";
inline constexpr char kUpdaterBlockName[] = "VelWorld/{3C1973D6-DC6D-45f8-93D8-704B122A7337}";

}  // namespace common

#endif  // VELLUM_COMMON_INSTANCE_BLOCKS_H_
