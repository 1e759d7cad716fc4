// SPDX-License-Identifier: MIT
// What every file-system back-end must do, seen only through the interface:
// whole-file writes that replace a file at once and leave nothing behind,
// bounded reads, appends, renames and file locks.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

using Writer = std::function<bool(const std::string&, std::string_view)>;

// Pairs a writer with the name SCOPED_TRACE prints, so a failure shows which of the writers broke
// the contract.
struct WholeFileWriter {
  const char* name;
  Writer write;
};

// Every test that loops over this table holds both writers to the same rules, so a writer added
// here is checked by all of them.
const WholeFileWriter kWriters[] = {
    {"WriteFileAtomically",
     [](const std::string& path, std::string_view data) { return WriteFileAtomically(path, data); }},
    {"ReplaceFile", [](const std::string& path, std::string_view data) { return ReplaceFile(path, data); }},
};

class FileSystemContractTest : public ::testing::Test {
 protected:
  // The names in the test's folder, so that a left-over temporary shows.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // A folder that cannot be listed counts as empty here. Sorting removes ListFolder's
    // unspecified order, so the result can be compared with a fixed list.
    for (const FolderEntry& entry : ListFolder(folder_).value_or(std::vector<FolderEntry>{}))
      names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ScopedHome home_;
  // Built from home_, so home_ must stay declared before folder_ and file_.
  const std::string folder_ = home_.path() + "files";
  const std::string file_ = folder_ + "/data.txt";
};

TEST_F(FileSystemContractTest, WholeFileWritesReplaceAndLeaveNothingBehind) {
  ASSERT_TRUE(MakeFolder(folder_));
  for (const WholeFileWriter& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    // The longer text comes first, so a writer that overwrote in place without truncating would
    // leave a tail after "second".
    EXPECT_TRUE(writer.write(file_, "first version, the longer one"));
    EXPECT_TRUE(writer.write(file_, "second"));
    EXPECT_EQ(ReadWholeFile(file_), "second");
    // Empty data must still give an existing zero-byte file, not a missing one.
    EXPECT_TRUE(writer.write(file_, ""));
    EXPECT_EQ(FileSize(file_), 0u);
    // Only the target may remain; a temporary file left beside it would show up here.
    EXPECT_EQ(Names(), std::vector<std::string>{"data.txt"});

    // A folder in the way and a missing folder: false, and nothing changes.
    ASSERT_TRUE(MakeFolder(folder_ + "/taken"));
    // Writing over a folder must fail and leave the folder as it was.
    EXPECT_FALSE(writer.write(folder_ + "/taken", "x"));
    EXPECT_EQ(GetPathKind(folder_ + "/taken"), PathKind::kFolder);
    EXPECT_FALSE(writer.write(folder_ + "/missing/data.txt", "x"));
    // The two failed writes must not leave temporaries behind either.
    EXPECT_EQ(Names(), (std::vector<std::string>{"data.txt", "taken"}));
    // Empties the folder so the next writer starts from the same state.
    ASSERT_TRUE(RemoveEmptyFolder(folder_ + "/taken"));
    ASSERT_TRUE(RemoveFile(file_));
  }
}

TEST_F(FileSystemContractTest, ReadersSeeTheOldOrTheNewFileNeverAMix) {
  ASSERT_TRUE(MakeFolder(folder_));
  // The two sizes differ (65536 and 3072 bytes), so a torn or half-replaced read matches neither
  // text.
  const std::string a(64 * 1024, 'a'), b(3 * 1024, 'b');
  for (const WholeFileWriter& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    ASSERT_TRUE(writer.write(file_, a));
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
      while (!done.load()) {
        std::optional<std::string> seen = ReadWholeFile(file_);
        // A failed read also counts, because the file should exist at every moment between
        // replacements.
        if (!seen || (*seen != a && *seen != b)) ++mixed;
      }
    });
    for (int i = 0; i < 200; ++i) {
      // Alternates the contents, starting with b at i = 0, so each write replaces the other text.
      if (!writer.write(file_, i % 2 ? a : b)) {
        ADD_FAILURE() << "write " << i << " failed";
        break;
      }
    }
    // Stops the reader only after the last write, so it has watched every replacement.
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
  }
}

TEST_F(FileSystemContractTest, ReadsAreBoundedAppendsAddAndRenamesReplaceTheFile) {
  ASSERT_TRUE(MakeFolder(folder_));
  EXPECT_EQ(ReadWholeFile(file_), std::nullopt);
  ASSERT_TRUE(AppendToFile(file_, "12345"));
  ASSERT_TRUE(AppendToFile(file_, "678"));
  // The bound is inclusive: the 8-byte file reads with a limit of 8 and is refused with a limit of
  // 7.
  EXPECT_EQ(ReadWholeFile(file_, 8), "12345678");
  EXPECT_EQ(ReadWholeFile(file_, 7), std::nullopt);
  EXPECT_EQ(ReadWholeFile(folder_), std::nullopt);

  // A file keeps its identity through appends; one renamed over it brings
  // its own.
  const std::optional<std::string> before = FileIdentity(file_);
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(AppendToFile(file_, "9"));
  // Appending changes the content but not the file, so its identity must stay the same.
  EXPECT_EQ(FileIdentity(file_), before);
  ASSERT_TRUE(WriteFileAtomically(folder_ + "/other.txt", "other"));
  ASSERT_TRUE(RenamePath(folder_ + "/other.txt", file_));
  EXPECT_EQ(ReadWholeFile(file_), "other");
  // The rename must consume other.txt rather than copy it.
  EXPECT_EQ(Names(), std::vector<std::string>{"data.txt"});
  EXPECT_NE(FileIdentity(file_), before);
  EXPECT_EQ(FileIdentity(folder_), std::nullopt);
  EXPECT_EQ(FileIdentity(folder_ + "/missing"), std::nullopt);
}

TEST_F(FileSystemContractTest, AFileLockWaitsForTheHolder) {
  ASSERT_TRUE(MakeFolder(folder_));
  const std::string lock_path = folder_ + "/lock";
  std::atomic<bool> second_held{false};
  std::thread second;
  {
    FileLock first(lock_path);
    ASSERT_TRUE(first.held());
    second = std::thread([&] {
      FileLock lock(lock_path);
      second_held = lock.held();
    });
    // Gives the second thread time to reach its constructor and block. The check cannot prove that
    // it blocked, but a second holder would show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_held.load()) << "two holders at once";
  }
  second.join();
  EXPECT_TRUE(second_held.load());
  // The lock file cannot be created in a missing folder, so the constructor returns at once with
  // held() false instead of blocking.
  EXPECT_FALSE(FileLock(folder_ + "/missing/lock").held());
}

}  // namespace
}  // namespace platform
