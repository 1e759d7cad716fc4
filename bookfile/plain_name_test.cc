// SPDX-License-Identifier: MIT
#include "bookfile/plain_name.h"

#include <gtest/gtest.h>

#include <string>

namespace bookfile {
namespace {

// Every case runs through its own EXPECT_EQ, so a wrong verdict names its input and the remaining
// cases still run; the pair at kMaxPlainNameLength and one byte more pins the length limit
// exactly.
TEST(PlainNameTest, AcceptsOnlyNamesThatStayInTheirFolder) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"9787020002207", true},
      {"cn", true},
      {"spine1", true},
      {"book one.v2", true},
      {"\xe4\xb8\xad\xe6\x96\x87", true},  // UTF-8 is fine
      {std::string(kMaxPlainNameLength, 'a'), true},
      {std::string(kMaxPlainNameLength + 1, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"a..b", false},
      {"../etc", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:", false},
      {"line\nbreak", false},
      {std::string("nul\0byte", 8), false},
      {"del\x7f", false},
  };
  // Streaming c.name labels the failing case; the NUL case is built with an explicit length of 8,
  // since a literal alone would stop at the NUL and test only "nul".
  for (const Case& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace bookfile
