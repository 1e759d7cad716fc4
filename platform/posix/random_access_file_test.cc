// SPDX-License-Identifier: MIT
#include "platform/random_access_file.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

TEST(RandomAccessFileTest, WritesAndReadsAtOffsetsAndSetsTheLength) {
  testing::ScopedHome home;
  std::string path = home.path() + "f";
  // Opening with kExisting must not create the missing file.
  EXPECT_EQ(RandomAccessFile::Open(path, RandomAccessFile::OpenMode::kExisting), nullptr);

  auto file = RandomAccessFile::Open(path, RandomAccessFile::OpenMode::kCreateOrTruncate);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->SetLength(10));
  // After SetLength(10), the writes at offsets 6 and 0 leave bytes 2 to 5 as zeros.
  ASSERT_TRUE(file->WriteAt(6, "tail"));
  ASSERT_TRUE(file->WriteAt(0, "he"));
  EXPECT_TRUE(file->Sync());
  EXPECT_EQ(file->Length(), 10u);
  char buf[16];
  // Asking for 16 bytes returns only the 10 that exist, and a read that starts past the end
  // returns 0.
  EXPECT_EQ(file->ReadAt(0, buf, sizeof buf), 10u);
  EXPECT_EQ(std::string(buf, 10), std::string("he\0\0\0\0tail", 10));
  EXPECT_EQ(file->ReadAt(20, buf, 4), 0u);
  // Shrinking to 3 keeps "he\0" on disk.
  ASSERT_TRUE(file->SetLength(3));
  file.reset();
  EXPECT_EQ(ReadWholeFile(path), std::string("he\0", 3));

  // Reopening with kCreateOrTruncate empties the existing file.
  file = RandomAccessFile::Open(path, RandomAccessFile::OpenMode::kCreateOrTruncate);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Length(), 0u);
}

TEST(RandomAccessFileTest, RefusesAFolder) {
  testing::ScopedHome home;
  // A folder is refused even though it exists.
  EXPECT_EQ(RandomAccessFile::Open(home.path(), RandomAccessFile::OpenMode::kExisting), nullptr);
}

}  // namespace
}  // namespace platform
