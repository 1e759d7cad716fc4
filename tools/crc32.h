// SPDX-License-Identifier: MIT
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF), as zlib computes it: the container checksum of the
// packer and the transfer check of the online-reading control. Thread-safe.
#ifndef VELLUM_TOOLS_CRC32_H_
#define VELLUM_TOOLS_CRC32_H_

#include <cstdint>
#include <string_view>

namespace tools {

// Continues a CRC over `bytes`; start with crc = 0 for a new run.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The CRC of two runs one after the other, from the CRC of each and the
// length of the second: runs computed apart (in parallel) join without
// reading their bytes again.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_length);

}  // namespace tools

#endif  // VELLUM_TOOLS_CRC32_H_
