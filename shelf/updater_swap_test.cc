// SPDX-License-Identifier: MIT
#include "shelf/updater_swap.h"

#include <gtest/gtest.h>

#include "common/instance_blocks.h"
#include "platform/file_system.h"
#include "platform/single_instance_block.h"
#include "platform/testing/scoped_home.h"
#include "platform/testing/versioned_file.h"

namespace shelf {
namespace {

using platform::FileVersion;
using platform::testing::VersionedFileBytes;
using platform::testing::WriteTestFile;

// Current is the installed library and Staged the copy in the Updater folder. The directory from
// ScopedHome is joined directly with a file name, which matches InstallStagedUpdater's rule that
// the directory ends with the separator. Read gives nullopt for a missing file, which the cases
// use as "missing".
class UpdaterSwapTest : public ::testing::Test {
 protected:
  std::string Current() const { return home_.path() + "KesUpdate.dll"; }
  std::string Staged() const { return home_.path() + "Updater/KesUpdate.dll"; }
  std::optional<std::string> Read(const std::string& path) const {
    return platform::ReadWholeFile(path);
  }

  platform::testing::ScopedHome home_;
};

// Versions order by their four numbers. {10,0,1,0} is newer than {10,0,0,1}, and {9,99,99,99} is
// older, so a large later part never outweighs a smaller first part. A newer copy replaces the
// installed one. A same or older copy is deleted. With nothing installed, any staged copy is
// installed without comparing. With neither file, the result is busy. A file without version
// information leaves the staged copy in place.
TEST_F(UpdaterSwapTest, VersionsDecideWhatStays) {
  const std::string installed = VersionedFileBytes({10, 0, 0, 1}, "installed");
  struct Case {
    const char* name;
    std::optional<std::string> current, staged;
    // What the two files hold afterwards (nullopt: missing) and "busy".
    std::optional<std::string> current_after, staged_after;
    bool busy;
  } cases[] = {
      {"newer", installed, VersionedFileBytes({10, 0, 1, 0}, "new"),
       VersionedFileBytes({10, 0, 1, 0}, "new"), std::nullopt, false},
      {"same", installed, VersionedFileBytes({10, 0, 0, 1}, "same"), installed, std::nullopt,
       false},
      {"older", installed, VersionedFileBytes({9, 99, 99, 99}, "old"), installed, std::nullopt,
       false},
      {"nothing staged", installed, std::nullopt, installed, std::nullopt, false},
      {"none installed", std::nullopt, VersionedFileBytes({1, 0, 0, 0}, "s"),
       VersionedFileBytes({1, 0, 0, 0}, "s"), std::nullopt, false},
      {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
      {"staged without version", installed, std::string("plain bytes"), installed,
       std::string("plain bytes"), false},
      {"installed without version", std::string("plain"), VersionedFileBytes({99, 0, 0, 0}),
       std::string("plain"), VersionedFileBytes({99, 0, 0, 0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty folder, so no file from the case before can change the
    // result.
    platform::RemoveFile(Current());
    platform::RemoveFile(Staged());
    if (c.current) WriteTestFile(Current(), *c.current);
    if (c.staged) WriteTestFile(Staged(), *c.staged);
    EXPECT_EQ(InstallStagedUpdater(home_.path()), c.busy);
    EXPECT_EQ(Read(Current()), c.current_after);
    EXPECT_EQ(Read(Staged()), c.staged_after);
    // The probe name must never remain after the rename round trip, whatever the case.
    EXPECT_EQ(platform::GetPathKind(home_.path() + "VelUpdateDllA.dll"),
              platform::PathKind::kMissing);
  }
}

TEST_F(UpdaterSwapTest, ARunningUpdaterLeavesEverythingAlone) {
  const std::string installed = VersionedFileBytes({10, 0, 0, 1}, "installed");
  const std::string newer = VersionedFileBytes({11, 0, 0, 0}, "newer");
  WriteTestFile(Current(), installed);
  WriteTestFile(Staged(), newer);
  {
    // While this block exists the swap is taken to be unsafe. Even a newer staged copy is left
    // alone, and the call reports busy.
    auto running = platform::SingleInstanceBlock::CreateOrOpen(common::kUpdaterBlockName);
    ASSERT_TRUE(running);
    EXPECT_TRUE(InstallStagedUpdater(home_.path()));
    EXPECT_EQ(Read(Current()), installed);
    EXPECT_EQ(Read(Staged()), newer);
  }
  // Once `running` is destroyed at the end of the scope the block is gone, so the same call now
  // installs the newer copy.
  EXPECT_FALSE(InstallStagedUpdater(home_.path()));
  EXPECT_EQ(Read(Current()), newer);
}

// A probe file left by an earlier interrupted run must not block the rename round trip. Afterwards
// it is gone and the installed library keeps its version. With nothing staged, the result is "not
// busy" because a library is installed.
TEST_F(UpdaterSwapTest, ALeftOverProbeIsReplaced) {
  WriteTestFile(Current(), VersionedFileBytes({10, 0, 0, 1}));
  WriteTestFile(home_.path() + "VelUpdateDllA.dll", "left from a crash");
  EXPECT_FALSE(InstallStagedUpdater(home_.path()));
  EXPECT_EQ(platform::GetPathKind(home_.path() + "VelUpdateDllA.dll"),
            platform::PathKind::kMissing);
  EXPECT_EQ(platform::ReadFileVersion(Current()), (FileVersion{10, 0, 0, 1}));
}

}  // namespace
}  // namespace shelf
