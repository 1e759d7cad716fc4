// SPDX-License-Identifier: MIT
#include "tools/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace tools {

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  // zlib's CRC-32 is the same code (and the same continuation convention)
  // computed several bytes at a time.
  uLong value = crc;
  while (!bytes.empty()) {
    size_t n = std::min<size_t>(bytes.size(), 1u << 30);
    value = crc32_z(value, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace tools
