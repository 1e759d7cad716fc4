// SPDX-License-Identifier: MIT
#include "tools/crc32.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(Crc32Test, MatchesTheStandardCheckValueAndContinues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
  EXPECT_EQ(Crc32Combine(Crc32("12345"), Crc32("6789"), 4), 0xCBF43926u);
  EXPECT_EQ(Crc32Combine(Crc32("123456789"), Crc32(""), 0), 0xCBF43926u);
}

}  // namespace
}  // namespace tools
