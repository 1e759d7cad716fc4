// SPDX-License-Identifier: MIT
#include "tools/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace tools {
namespace {

// The CRC computed one bit at a time, as the standard defines it.
uint32_t BitwiseCrc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(Crc32Test, MatchesTheStandardCheckValueAndContinues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
  EXPECT_EQ(Crc32Combine(Crc32("12345"), Crc32("6789"), 4), 0xCBF43926u);
  EXPECT_EQ(Crc32Combine(Crc32("123456789"), Crc32(""), 0), 0xCBF43926u);
}

// The fast paths fold 16, 64 or more bytes at a time from aligned addresses:
// every length, start and split around those sizes gives the standard's CRC,
// whether continued, combined from two runs, or computed whole.
TEST(Crc32Test, EveryLengthStartAndSplitGivesTheSameCrc) {
  std::string data(5000, '\0');
  uint32_t seed = 12345;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  const std::string_view all = data;
  for (size_t start : {0, 1, 3, 8, 15}) {
    for (size_t length : {1, 7, 15, 16, 17, 63, 64, 65, 127, 128, 255, 256, 1000, 4096, 4985}) {
      const std::string_view run = all.substr(start, length);
      const uint32_t expected = BitwiseCrc32(run);
      ASSERT_EQ(Crc32(run), expected) << "start " << start << " length " << length;
      for (size_t split : {size_t{0}, size_t{1}, length / 3, length / 2, length - 1, length}) {
        const std::string_view head = run.substr(0, split), tail = run.substr(split);
        EXPECT_EQ(Crc32(tail, Crc32(head)), expected) << "continued at " << split;
        EXPECT_EQ(Crc32Combine(Crc32(head), Crc32(tail), tail.size()), expected)
            << "combined at " << split;
      }
    }
  }
}

}  // namespace
}  // namespace tools
