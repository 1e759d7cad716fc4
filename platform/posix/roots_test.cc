// SPDX-License-Identifier: MIT
#include "platform/roots.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

TEST(RootsTest, VellumHomeRelocatesEverything) {
  testing::ScopedHome home;
  // With ScopedHome active, the install folder is exactly the home path, including its trailing
  // '/'.
  EXPECT_EQ(InstallDirectory(), home.path());
  for (const std::string& dir : {SystemLogDirectory(), SystemDataDirectory(),
                                 UserConfigDirectory(), UserRuntimeDirectory()}) {
    // rfind with a start position of 0 is a starts-with check.
    EXPECT_EQ(dir.rfind(home.path(), 0), 0u) << dir;
    struct stat st{};
    ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
    // Every per-user folder must be created private, with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
}

TEST(RootsTest, WithoutVellumHomeTheProgramFolderIsTheInstallDirectory) {
  testing::ScopedHome home;  // restores VELLUM_HOME afterwards
  unsetenv("VELLUM_HOME");
  std::string dir = InstallDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // This assumes the test binary runs from a path that contains a "tests" folder.
  EXPECT_NE(dir.find("/tests/"), std::string::npos) << dir;
}

}  // namespace
}  // namespace platform
