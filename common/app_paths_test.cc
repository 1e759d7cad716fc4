// SPDX-License-Identifier: MIT
#include "common/app_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/codecs.h"
#include "common/settings.h"
#include "platform/testing/scoped_home.h"

namespace common {
namespace {

// Each test gets a fresh ScopedHome, whose path the functions report as the install directory, so
// the default paths can be compared with it.
class AppPathsTest : public ::testing::Test {
 protected:
  platform::testing::ScopedHome home_;
};

TEST_F(AppPathsTest, DefaultsFollowTheInstallDirectory) {
  EXPECT_EQ(InstallDirectory(), home_.path());
  EXPECT_EQ(DataFolder(), home_.path() + "Data");
  EXPECT_EQ(ProfileFile(), home_.path() + "Data/Profile.ini");
  EXPECT_EQ(BookFolder(), home_.path() + "VellumFiles");
  EXPECT_EQ(UpdaterFolder(), home_.path() + "Updater/");
  std::string log = ServerLogPath();
  // Only the last path component is compared; the log directory itself is not pinned.
  EXPECT_EQ(log.substr(log.rfind('/')), "/DEDoduvu.log");
  struct stat st{};
  ASSERT_EQ(stat(UserDataFolder().c_str(), &st), 0);
  // Only the owner's read, write and search bits may be set.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppPathsTest, BookFolderComesFromTheMachineValue) {
  ASSERT_TRUE(WriteMachineValue("BookFolder", "/srv/books/"));
  EXPECT_EQ(BookFolder(), "/srv/books/");
  // An empty stored value falls back to the default, just as a missing one does.
  ASSERT_TRUE(WriteMachineValue("BookFolder", ""));
  EXPECT_EQ(BookFolder(), home_.path() + "VellumFiles");
}

TEST_F(AppPathsTest, StoreAddressesFallBackToTheDefaults) {
  EXPECT_EQ(StoreWebAddress(), kDefaultServerUrl);
  // A server address under a section other than [Common] is ignored.
  platform::testing::WriteTestFile(ProfileFile(), "[Other]\nstrServerUrl=http://x\n");
  EXPECT_EQ(StoreWebAddress(), kDefaultServerUrl);
  EXPECT_EQ(StoreLoginAddress(), kDefaultLoginUrl);
  platform::testing::WriteTestFile(
      ProfileFile(), "[Common]\nstrServerUrl=http://store.example\nstrLoginUrl=" +
                         std::string(200, 'a') + "\n");
  EXPECT_EQ(StoreWebAddress(), "http://store.example");
  // The 200-character login address comes back cut to 127 characters.
  EXPECT_EQ(StoreLoginAddress(), std::string(127, 'a'));
}

TEST_F(AppPathsTest, MachineValuesAndTheUserProfile) {
  EXPECT_EQ(ReadMachineValue("ServerPort"), "");
  EXPECT_EQ(ReadAutoChange(), 1u);
  ASSERT_TRUE(WriteMachineDword("AutoChange", 0));
  ASSERT_TRUE(WriteMachineDword("ServerPort", 8179));
  EXPECT_EQ(ReadAutoChange(), 0u);
  // Machine-value names match without regard to case, and a DWORD reads back as its decimal text.
  EXPECT_EQ(ReadMachineValue("serverport"), "8179");

  UserProfile profile = ShelfProfile();
  EXPECT_EQ(profile.GetInt("COMMON", "Width", 985), 985);
  ASSERT_TRUE(profile.WriteInt("COMMON", "Width", 1200));
  // Profile section and key names also match ignoring case.
  EXPECT_EQ(profile.GetInt("common", "width", 985), 1200);
}

TEST_F(AppPathsTest, ScrambleKeyIsASettingWithTheBuiltInDefault) {
  EXPECT_EQ(ScrambleKey(), kDefaultScrambleKey);
  // A 9-character key is rejected in favour of the default; the 18-character one below is used as
  // written.
  ASSERT_TRUE(WriteMachineValue("ScrambleKey", "too short"));
  EXPECT_EQ(ScrambleKey(), kDefaultScrambleKey);
  ASSERT_TRUE(WriteMachineValue("ScrambleKey", "ABCDEFGHIJKLMNOPQR"));
  EXPECT_EQ(ScrambleKey(), "ABCDEFGHIJKLMNOPQR");
}

}  // namespace
}  // namespace common
