// SPDX-License-Identifier: MIT
#include "shelf/system_updater_runner.h"

#include <gtest/gtest.h>

namespace shelf {
namespace {

// An inner space, as in "/opt/Vellum 10", is kept; only trailing separators go.
TEST(SystemUpdaterRunnerTest, TheInstallDirectoryLosesOnlyItsTrailingSeparators) {
  EXPECT_EQ(UpdaterDirectoryArgument("/opt/Vellum 10/"), "/opt/Vellum 10");
  EXPECT_EQ(UpdaterDirectoryArgument("/opt/vellum//"), "/opt/vellum");
  EXPECT_EQ(UpdaterDirectoryArgument("/opt/vellum"), "/opt/vellum");
  // The size check keeps the root from shrinking to an empty string.
  EXPECT_EQ(UpdaterDirectoryArgument("/"), "/") << "a leading separator stays: the path is whole";
}

}  // namespace
}  // namespace shelf
