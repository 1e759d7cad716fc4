// SPDX-License-Identifier: MIT
#include "accounts/usage_log.h"

#include <gtest/gtest.h>

namespace accounts {
namespace {

// The cases cover zero-padding of the last three parts, a multi-digit part, too few or too many
// parts, empty text and text that is not numeric.
TEST(UsageLogTest, FormatsTheVersion) {
  struct Case {
    const char* text;
    const char* sent;
  } cases[] = {
      {"10.2.1.1", "10.020101"},
      {"10.0.0.1", "10.000001"},
      {"1.12.30.45", "1.123045"},
      {"10.2.1", "10.020004"},
      {"10.2.1.1.5", "10.020004"},
      {"", "10.020004"},
      {"a.b.c.d", "10.020004"},
  };
  // Each failing case is reported with its input text, so a failure shows which version string it
  // came from.
  for (const Case& c : cases) EXPECT_EQ(UsageVersion(c.text), c.sent) << c.text;
}

TEST(UsageLogTest, BuildsTheFormBody) {
  // The space in the user ID becomes '+' and the underscore becomes %5F. The computer identifier
  // goes into the body unchanged.
  EXPECT_EQ(UsageLogBody("undefined", "li ming_1", "10.2.1.1"),
            "vellumid=undefined&username=li+ming%5F1&editon=kes_chs&curVer=10.020101");
}

TEST(UsageLogTest, ComputerIdentifierHidesTheMachineId) {
  std::string id = ComputerIdentifier();
  EXPECT_TRUE(id == "undefined" || id.size() == 32) << id;
  // The digest is deterministic, so two calls on the same machine must give the same identifier.
  EXPECT_EQ(id, ComputerIdentifier());
}

}  // namespace
}  // namespace accounts
