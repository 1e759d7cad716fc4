// SPDX-License-Identifier: MIT
#include "platform/module.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ModuleTest, NameIsTheProgramFileWithoutFolder) {
  std::string path = ModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // The test binary's name is expected to carry no extension, and ModulePath must end with exactly
  // that name.
  EXPECT_EQ(ModuleName(), "platform_tests");
  EXPECT_EQ(path.substr(path.size() - ModuleName().size()), ModuleName());
}

}  // namespace
}  // namespace platform
