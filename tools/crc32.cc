// SPDX-License-Identifier: MIT
#include "tools/crc32.h"

#include <libdeflate.h>
#include <zlib.h>

namespace tools {

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  // The same code with the same way of continuing a run, folded with
  // carry-less multiplication where the processor has it: about twice as
  // fast as zlib's.
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

}  // namespace tools
