// SPDX-License-Identifier: MIT
#include "bookfile/book_file_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/scoped_home.h"

namespace bookfile {
namespace {

using platform::testing::WriteTestFile;

TEST(BookFileSearchTest, FindsContainersInEverySubFolderDepthFirst) {
  platform::testing::ScopedHome home;
  const std::string root = home.path() + "books";
  WriteTestFile(root + "/b.vellum", "x");
  WriteTestFile(root + "/a.vellum", "x");
  WriteTestFile(root + "/notes.txt", "x");
  WriteTestFile(root + "/a/deep/c.vellum", "x");
  WriteTestFile(root + "/a/d.Vellum", "x");  // the name downloads are saved under
  WriteTestFile(root + "/b/e.VELLUM", "x");
  WriteTestFile(root + "/b/e.vellum.part", "x");
  // A link back up the tree must not make the search go round in circles.
  std::filesystem::create_directory_symlink(root, root + "/b/loop");

  std::vector<std::string> found;
  FindBookFiles(root, &found);
  EXPECT_EQ(found, (std::vector<std::string>{root + "/a.vellum", root + "/b.vellum",
                                             root + "/a/d.Vellum", root + "/a/deep/c.vellum",
                                             root + "/b/e.VELLUM"}));
}

TEST(BookFileSearchTest, AMissingFolderFindsNothing) {
  platform::testing::ScopedHome home;
  std::vector<std::string> found;
  FindBookFiles(home.path() + "missing", &found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace bookfile
