// SPDX-License-Identifier: MIT
// A shared library built by vellum_shared_library() carries the static
// libraries it links and knows itself as the module it runs in.
#include <gtest/gtest.h>

extern "C" int VellumProbeModuleName(char* buffer, int size);

namespace {

TEST(SharedLibraryTest, RunsStaticLibraryCodeAsItsOwnModule) {
  char name[64];
  ASSERT_EQ(VellumProbeModuleName(name, sizeof name), 12);
  EXPECT_STREQ(name, "vellum_probe");
  EXPECT_EQ(VellumProbeModuleName(name, 5), -1);
}

}  // namespace
