// SPDX-License-Identifier: MIT
#include "bookfile/cover_image.h"

#include <gtest/gtest.h>

#include "common/codecs.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

// A directory with or without its trailing separator gives the same path.
TEST(CoverImageTest, PathFollowsLanguageKindAndId) {
  EXPECT_EQ(CoverImagePath("/opt/vellum/", "cn", "spine1", "B1"),
            "/opt/vellum/UserData/cn/spine1/B1.jpg");
  EXPECT_EQ(CoverImagePath("/opt/vellum", "en", "thumb", "B1"),
            "/opt/vellum/UserData/en/thumb/B1.jpg");
}

// Traversal parts, a separator inside a part, an empty language and an empty program directory
// each give an empty path.
TEST(CoverImageTest, PartsThatAreNotPlainNamesAreRefused) {
  EXPECT_EQ(CoverImagePath("/opt/vellum/", "../..", "spine1", "B1"), "");
  EXPECT_EQ(CoverImagePath("/opt/vellum/", "cn", "a/b", "B1"), "");
  EXPECT_EQ(CoverImagePath("/opt/vellum/", "cn", "spine1", "../../x"), "");
  EXPECT_EQ(CoverImagePath("/opt/vellum/", "", "spine1", "B1"), "");
  EXPECT_EQ(CoverImagePath("", "cn", "spine1", "B1"), "");
}

TEST(CoverImageTest, SavesDecodedBytesThroughATemporaryFile) {
  platform::testing::ScopedHome home;
  // A NUL byte and high bytes show that decoding and writing keep binary data byte for byte.
  const std::string jpeg("\xff\xd8\xff\xe0 not really a jpeg \x00\x01", 24);
  ASSERT_TRUE(SaveImage(home.path(), common::EncodeBase64(jpeg), "cn", "thumb", "B1"));
  std::string path = home.path() + "UserData/cn/thumb/B1.jpg";
  EXPECT_EQ(platform::ReadWholeFile(path), jpeg);

  // A second save replaces the content and leaves exactly one file in the folder.
  ASSERT_TRUE(SaveImage(home.path(), common::EncodeBase64("second"), "cn", "thumb", "B1"));
  EXPECT_EQ(platform::ReadWholeFile(path), "second");
  auto entries = platform::ListFolder(home.path() + "UserData/cn/thumb");
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u) << "a temporary file was left behind";
}

TEST(CoverImageTest, NothingIsWrittenForRefusedOrEmptyInput) {
  platform::testing::ScopedHome home;
  // The refused language fails before any folder is made, and empty text succeeds without writing,
  // so UserData never appears.
  EXPECT_FALSE(SaveImage(home.path(), "AAAA", "..", "thumb", "B1"));
  EXPECT_TRUE(SaveImage(home.path(), "", "cn", "thumb", "B1"));
  EXPECT_EQ(platform::GetPathKind(home.path() + "UserData"), platform::PathKind::kMissing);
}

}  // namespace
}  // namespace bookfile
