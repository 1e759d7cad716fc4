// SPDX-License-Identifier: MIT
#include "platform/random_access_file.h"

#include <gtest/gtest.h>

#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

TEST(RandomAccessFileTest, ReadsAtOffsetsAndStopsAtTheEnd) {
  testing::ScopedHome home;
  std::string path = home.path() + "data.bin";
  testing::WriteTestFile(path, std::string("abc\0def", 7));
  auto file = RandomAccessFile::Open(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 7u);
  char buf[8] = {};
  EXPECT_EQ(file->ReadAt(4, 3, buf), 3);
  EXPECT_EQ(std::string(buf, 3), "def");
  EXPECT_EQ(file->ReadAt(5, 8, buf), 2);  // short read at the end
  EXPECT_EQ(file->ReadAt(100, 8, buf), 0);
}

TEST(RandomAccessFileTest, MissingFilesAndFoldersDoNotOpen) {
  testing::ScopedHome home;
  EXPECT_FALSE(RandomAccessFile::Open(home.path() + "missing"));
  EXPECT_FALSE(RandomAccessFile::Open(home.path()));
}

}  // namespace
}  // namespace platform
