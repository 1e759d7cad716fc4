// SPDX-License-Identifier: MIT
#include "common/file_routines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/scoped_home.h"

namespace common {
namespace {

// Members are initialized in declaration order, so home_ is already set up when root_ is built
// from home_.path(); swapping the two fields would read an unconstructed object.
class FileRoutinesTest : public ::testing::Test {
 protected:
  platform::testing::ScopedHome home_;
  std::string root_ = home_.path() + "t";
};

// Writing root_/f also brings root_ into existence. The checks then cover a trailing separator on
// both a folder and a file, a missing path with a trailing separator, and the empty path, which
// counts as missing.
TEST_F(FileRoutinesTest, PathKind) {
  platform::testing::WriteTestFile(root_ + "/f", "x");
  EXPECT_EQ(GetPathKind("/"), PathKind::kFolder);
  EXPECT_EQ(GetPathKind(root_), PathKind::kFolder);
  EXPECT_EQ(GetPathKind(root_ + "/"), PathKind::kFolder);
  EXPECT_EQ(GetPathKind(root_ + "/f"), PathKind::kFile);
  EXPECT_EQ(GetPathKind(root_ + "/f/"), PathKind::kFile);
  EXPECT_EQ(GetPathKind(root_ + "/missing/"), PathKind::kMissing);
  EXPECT_EQ(GetPathKind(""), PathKind::kMissing);
}

TEST_F(FileRoutinesTest, CreateFolderTree) {
  // The doubled separator and the trailing one are both accepted, and the whole chain a, b, c is
  // made in one call.
  EXPECT_TRUE(CreateFolderTree(root_ + "/a//b/c/"));
  EXPECT_EQ(GetPathKind(root_ + "/a/b/c"), PathKind::kFolder);
  EXPECT_TRUE(CreateFolderTree(root_ + "/a/b/c"));  // all there already
  platform::testing::WriteTestFile(root_ + "/file", "x");
  // root_/file is a regular file, so no folder can be made beneath it; the check after shows that
  // sub was not left behind either.
  EXPECT_FALSE(CreateFolderTree(root_ + "/file/sub/deeper"));
  EXPECT_EQ(GetPathKind(root_ + "/file/sub"), PathKind::kMissing);
}

TEST(JoinPathTest, CollapsesDoubledSeparatorsButKeepsANetworkPrefix) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/books", "a.vellum", "/books/a.vellum"},
      {"/books/", "a.vellum", "/books/a.vellum"},
      {"/books//x/", "/a", "/books/x/a"},
      {"//server/share", "a", "//server/share/a"},
      {"", "a", "/a"},
  };
  // The third row shows that a name's own leading separator merges with the folder's, and the last
  // that an empty folder still yields a leading separator.
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder;
}

TEST_F(FileRoutinesTest, DeleteTreeNeverFollowsLinks) {
  std::string outside = home_.path() + "keep";
  platform::testing::WriteTestFile(outside + "/precious", "x");
  platform::testing::WriteTestFile(root_ + "/sub/deep/file", "x");
  platform::testing::WriteTestFile(root_ + "/top", "x");
  // The link inside sub points at a folder outside root_; if DeleteTree followed it, precious
  // would be deleted along with sub.
  ASSERT_EQ(symlink(outside.c_str(), (root_ + "/sub/link").c_str()), 0);

  EXPECT_FALSE(DeleteTree(root_, false));  // emptied, not removed: result false
  EXPECT_EQ(GetPathKind(root_), PathKind::kFolder);
  EXPECT_EQ(GetPathKind(root_ + "/sub"), PathKind::kMissing);
  // The link went with sub, but the file in the folder it pointed to is still there.
  EXPECT_EQ(GetPathKind(outside + "/precious"), PathKind::kFile);
  EXPECT_TRUE(DeleteTree(root_, true));
  EXPECT_EQ(GetPathKind(root_), PathKind::kMissing);
}

TEST(SeparatorsTest, ConvertAtTheEdge) {
  EXPECT_EQ(ToNativeSeparators("BookFiles\\a\\b.jpg"), "BookFiles/a/b.jpg");
  EXPECT_EQ(ToStoredSeparators("a/b"), "a\\b");
}

}  // namespace
}  // namespace common
