// SPDX-License-Identifier: MIT
#include "platform/replacement_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// The names in `folder`, sorted.
std::vector<std::string> Names(const std::string& folder) {
  // A folder that cannot be listed yields no names rather than an error.
  std::vector<std::string> names;
  for (const FolderEntry& entry : ListFolder(folder).value_or(std::vector<FolderEntry>{}))
    names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacementFileTest, TheOldContentStaysUntilCommitPutsTheWholeNewOneInPlace) {
  testing::ScopedHome home;
  const std::string path = home.path() + "program";
  testing::WriteTestFile(path, "old");
  // The file has a fixed length of 10, and writes may land in any order within it.
  auto file = ReplacementFile::Create(path, 10);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WriteAt(6, "tail"));
  ASSERT_TRUE(file->WriteAt(0, "he"));
  // 8 + 3 exceeds the length of 10, so nothing is written.
  EXPECT_FALSE(file->WriteAt(8, "xyz"));  // past the length
  // Bytes never written read back as zeros from the preallocated file.
  EXPECT_EQ(file->ReadAt(0, 10), std::string("he\0\0\0\0tail", 10));
  ASSERT_TRUE(file->WriteAt(2, "ad"));
  EXPECT_EQ(file->ReadAt(1, 3), "ead");
  EXPECT_EQ(file->ReadAt(8, 3), std::nullopt);  // past the length
  // Before Commit, the target still holds its old content.
  EXPECT_EQ(ReadWholeFile(path), "old");
  // The temporary is visible in the same folder until it is committed or dropped.
  EXPECT_EQ(Names(home.path()).size(), 2u);  // the old file and the temporary

  ASSERT_TRUE(file->Commit(FileMode::kProgram));
  EXPECT_EQ(ReadWholeFile(path), std::string("head\0\0tail", 10));
  EXPECT_TRUE(IsExecutableFile(path));
  // Destroying a committed replacement must not remove anything, because the temporary's name no
  // longer exists.
  file.reset();
  EXPECT_EQ(Names(home.path()), std::vector<std::string>{"program"});

  // Without waiting for the disk, the whole new content is put in place all the same.
  auto download = ReplacementFile::Create(path, 3);
  ASSERT_NE(download, nullptr);
  ASSERT_TRUE(download->WriteAt(0, "new"));
  ASSERT_TRUE(download->Commit(FileMode::kProgram, CommitDurability::kWrittenBack));
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_TRUE(IsExecutableFile(path));
  download.reset();
  EXPECT_EQ(Names(home.path()), std::vector<std::string>{"program"});
}

TEST(ReplacementFileTest, ADroppedReplacementLeavesNothingAndAFailedCommitCanBeRetried) {
  testing::ScopedHome home;
  const std::string path = home.path() + "data";
  auto dropped = ReplacementFile::Create(path, 4);
  ASSERT_NE(dropped, nullptr);
  ASSERT_TRUE(dropped->WriteAt(0, "abcd"));
  // An uncommitted replacement deletes its temporary, and the target was never created.
  dropped.reset();
  EXPECT_TRUE(Names(home.path()).empty());

  // A folder in the way: the commit fails and keeps the content for a retry.
  ASSERT_TRUE(MakeFolder(path));
  testing::WriteTestFile(path + "/inside", "x");
  auto file = ReplacementFile::Create(path, 4);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->WriteAt(0, "abcd"));
  EXPECT_FALSE(file->Commit(FileMode::kData));
  ASSERT_TRUE(RemoveFile(path + "/inside"));
  ASSERT_TRUE(RemoveEmptyFolder(path));
  // The retry works because the failed Commit kept both the descriptor and the temporary.
  ASSERT_TRUE(file->Commit(FileMode::kData));
  EXPECT_EQ(ReadWholeFile(path), "abcd");
  // kData gives mode 0644, so the file is not executable.
  EXPECT_FALSE(IsExecutableFile(path));

  // Without an existing folder, the temporary cannot be made, so Create returns null.
  EXPECT_EQ(ReplacementFile::Create(home.path() + "missing/data", 4), nullptr);
}

}  // namespace
}  // namespace platform
