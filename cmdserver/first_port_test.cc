// SPDX-License-Identifier: MIT
#include "cmdserver/first_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/settings.h"
#include "platform/testing/scoped_home.h"

namespace cmdserver {
namespace {

TEST(FirstPortTest, EnvironmentThenMachineValueThenDefault) {
  platform::testing::ScopedHome home;
  unsetenv(kFirstPortVariable);
  EXPECT_EQ(FirstServerPort(), kDefaultFirstPort);
  EXPECT_GE(kDefaultFirstPort, 1024);

  ASSERT_TRUE(common::WriteMachineDword(kFirstPortValue, 25000));
  EXPECT_EQ(FirstServerPort(), 25000);

  setenv(kFirstPortVariable, "31000", 1);
  EXPECT_EQ(FirstServerPort(), 31000);
  for (const char* bad : {"", "0", "65536", "12ab", "-5", "999999"}) {
    setenv(kFirstPortVariable, bad, 1);
    EXPECT_EQ(FirstServerPort(), 25000) << bad;
  }
  unsetenv(kFirstPortVariable);
  ASSERT_TRUE(common::WriteMachineDword(kFirstPortValue, 70000));
  EXPECT_EQ(FirstServerPort(), kDefaultFirstPort);
}

}  // namespace
}  // namespace cmdserver
