// SPDX-License-Identifier: MIT
#include "tools/crc32.h"

#include <zlib.h>

namespace tools {

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  // zlib's CRC-32 is the same code, with the same way of continuing a run,
  // computed several bytes at a time.
  return static_cast<uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

}  // namespace tools
