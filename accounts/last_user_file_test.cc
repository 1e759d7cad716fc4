// SPDX-License-Identifier: MIT
#include "accounts/last_user_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/codecs.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace accounts {
namespace {

TEST(LastUserFileTest, WritesTheTokenButNoPassword) {
  platform::testing::ScopedHome home;
  // The uid contains "<", "&" and ">" to check escaping on write and the round trip on read.
  ASSERT_TRUE(WriteLastUser("li<&>", "tok", 1700000000));
  struct stat st{};
  ASSERT_EQ(stat(LastUserFilePath().c_str(), &st), 0);
  // Only the permission bits are compared; 0600 comes from the private write mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = common::UnscrambleText(*platform::ReadWholeFile(LastUserFilePath()),
                                            common::ScrambleKey());
  // The exact unscrambled text, including the CR LF after the declaration and the empty Key.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<LastLoginInfo><LastLogin>1700000000"
            "</LastLogin><UserId>li&lt;&amp;&gt;</UserId><Token>tok</Token><Key></Key>"
            "</LastLoginInfo>");
  auto user = ReadLastUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->uid, "li<&>");
  EXPECT_EQ(user->token, "tok");
  EXPECT_EQ(user->password, "");
  EXPECT_EQ(user->last_login, 1700000000);
}

TEST(LastUserFileTest, ReadsFilesOfEarlierVersions) {
  platform::testing::ScopedHome home;
  // An earlier version kept the password itself in Key and wrote no escapes.
  platform::testing::WriteTestFile(
      LastUserFilePath(),
      common::ScrambleText("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<LastLoginInfo>"
                           "<LastLogin>1000</LastLogin><UserId> zoe </UserId><Token>t</Token>"
                           "<Key>secret</Key><nId>Zoe Z</nId></LastLoginInfo>",
                           common::ScrambleKey()));
  // The hand-built file has a password in Key and an nId, but no Hires, Email or MyImage, so the
  // shelf's defaults apply.
  auto shelf = ReadLastUserForShelf();
  ASSERT_TRUE(shelf);
  // The Key text is returned exactly as stored, without decoding.
  EXPECT_EQ(shelf->password, "secret");
  EXPECT_EQ(shelf->nid, "Zoe Z");
  EXPECT_EQ(shelf->hires, "--");
  EXPECT_EQ(shelf->email, "--");
  EXPECT_EQ(shelf->my_image, "Image1.gif");

  // The reader takes it only within the hour, and trims the user ID.
  auto reader = ReadLastUserForReader(1000 + 3600);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->uid, "zoe");
  // 3601 seconds after LastLogin is past the one-hour limit.
  EXPECT_FALSE(ReadLastUserForReader(1000 + 3601));
  // The shelf's reading ignores the age of the file.
  EXPECT_TRUE(ReadLastUserForShelf());  // the shelf does not mind its age
}

TEST(LastUserFileTest, MissingDamagedOrNameless) {
  platform::testing::ScopedHome home;
  EXPECT_FALSE(ReadLastUser());
  // Unscrambling these arbitrary bytes yields no LastLoginInfo, so the read fails.
  platform::testing::WriteTestFile(LastUserFilePath(), "garbage");
  EXPECT_FALSE(ReadLastUserForShelf());
  // A file naming nobody (an earlier version wrote such files) serves no reader.
  platform::testing::WriteTestFile(
      LastUserFilePath(), common::ScrambleText(LastUserText("  ", "tok", 50), common::ScrambleKey()));
  // A blank uid passes the shelf's reading, which does not trim it, but the reader rejects it
  // after trimming, even though the file is only 10 seconds old.
  EXPECT_TRUE(ReadLastUserForShelf());
  EXPECT_FALSE(ReadLastUserForReader(60));
}

TEST(LastUserFileTest, NobodyIsNeverWrittenOverTheLastUser) {
  platform::testing::ScopedHome home;
  ASSERT_TRUE(WriteLastUser("zoe", "t", 50));
  // An empty string, spaces alone, and tab, CR and LF alone all trim to empty.
  for (const char* nobody : {"", "  ", "\t\r\n"}) {
    EXPECT_FALSE(WriteLastUser(nobody, "other", 60));
    // Dereferencing is fine here because the first write was asserted to succeed and the blank
    // writes leave that file untouched.
    EXPECT_EQ(ReadLastUser()->uid, "zoe");
    EXPECT_EQ(ReadLastUser()->token, "t");
  }
}

}  // namespace
}  // namespace accounts
