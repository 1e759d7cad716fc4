// SPDX-License-Identifier: MIT
#include "platform/single_instance_block.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_system.h"
#include "platform/roots.h"
#include "platform/testing/scoped_home.h"

namespace platform {
namespace {

// Block names contain '/' and braces; BlockPath keeps the braces and escapes '/' as %XX, so each
// name stays a single file in the runtime folder.
constexpr char kShelf[] = "VelWorld/{579970F5-71C7-4ac5-86C2-FE1BDB0C05AB}";
constexpr char kReader[] = "VelWorld/{24F67E8B-BE34-4035-A103-B8C009A0B9C9}";
constexpr char kUpdater[] = "VelWorld/{3C1973D6-DC6D-45f8-93D8-704B122A7337}";

// The one file in the runtime folder whose name ends with ".block".
std::string OnlyBlockFile() {
  // The size check skips a file named just ".block"; finding a second block file fails the test.
  std::string found;
  auto entries = ListFolder(UserRuntimeDirectory());
  for (const FolderEntry& e : entries.value())
    if (e.name.size() > 6 && e.name.ends_with(".block")) {
      EXPECT_TRUE(found.empty()) << "more than one block file";
      found = UserRuntimeDirectory() + "/" + e.name;
    }
  return found;
}

uint32_t Word(const std::string& bytes, size_t at) {
  // The bytes are decoded little-endian, which matches the htole32 in WriteWord, so the expected
  // values hold on any host.
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

class SingleInstanceBlockTest : public ::testing::Test {
 protected:
  // A fresh ScopedHome per test gives each test an empty runtime folder, which OnlyBlockFile
  // relies on.
  testing::ScopedHome home_;
};

// The layout under test: the thread id at offset 0, a 2048-byte command line at 4, the window word
// at 4 + 2048 = 2052, and a 1024-byte token at 2056. That totals 2056 + 1024 = 3080 bytes.
TEST_F(SingleInstanceBlockTest, FieldsLieAtTheirOffsetsInAPrivateFile) {
  auto first = SingleInstanceBlock::CreateOrOpen(kShelf);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->created());
  first->set_thread_id(0x01020304);
  first->set_command_line("\"/opt/vellum/VelShelf\" /autorun");
  first->set_window_word(0xa0b0c0d0);
  first->set_token("tok-123");

  std::string file = OnlyBlockFile();
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bytes = *ReadWholeFile(file);
  ASSERT_EQ(bytes.size(), kSingleInstanceBlockSize);
  EXPECT_EQ(Word(bytes, 0), 0x01020304u);
  EXPECT_STREQ(bytes.c_str() + 4, "\"/opt/vellum/VelShelf\" /autorun");
  EXPECT_EQ(Word(bytes, 2052), 0xa0b0c0d0u);
  EXPECT_STREQ(bytes.c_str() + 2056, "tok-123");

  // A second CreateOrOpen in the same process is not the creator, because open-file-description
  // locks conflict even between descriptors of one process.
  auto later = SingleInstanceBlock::CreateOrOpen(kShelf);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->created());
  EXPECT_EQ(later->thread_id(), 0x01020304u);
  later->set_command_line("second");
  // Both objects map the same file shared, so a write through one is seen by the other.
  EXPECT_EQ(first->command_line(), "second");
  EXPECT_EQ(first->token(), "tok-123");
}

TEST_F(SingleInstanceBlockTest, TextsAreCutToFitWithTheirTerminator) {
  auto block = SingleInstanceBlock::CreateOrOpen(kShelf);
  ASSERT_TRUE(block);
  block->set_token(std::string(5000, 't'));
  block->set_command_line(std::string(5000, 'c'));
  // Each text keeps size - 1 bytes plus its terminator: 2047 of 2048 and 1023 of 1024.
  EXPECT_EQ(block->command_line(), std::string(2047, 'c'));
  EXPECT_EQ(block->token(), std::string(1023, 't'));
  // A zero window word shows the terminator of the cut text stayed inside its own field.
  EXPECT_EQ(block->window_word(), 0u) << "the command line ran into the next field";
  block->set_command_line("short");
  // The new terminator ends the shorter text, so leftovers of the long one are not read.
  EXPECT_EQ(block->command_line(), "short");
}

TEST_F(SingleInstanceBlockTest, ExistsOnlyWhileItsCreatorHoldsIt) {
  EXPECT_FALSE(SingleInstanceBlock::Exists(kUpdater));
  // With no holder, OpenExisting returns null even if an old file were present.
  EXPECT_FALSE(SingleInstanceBlock::OpenExisting(kUpdater, true));
  {
    auto owner = SingleInstanceBlock::CreateOrOpen(kUpdater);
    ASSERT_TRUE(owner && owner->created());
    owner->set_thread_id(77);
    owner->set_token("secret");
    EXPECT_TRUE(SingleInstanceBlock::Exists(kUpdater));
    auto reader = SingleInstanceBlock::OpenExisting(kUpdater, true);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->thread_id(), 77u);
    // A read-only view silently ignores writes.
    reader->set_token("ignored");
    EXPECT_EQ(owner->token(), "secret");
    // Opening and closing views in the owner's process keeps its claim.
    reader.reset();
    EXPECT_TRUE(SingleInstanceBlock::Exists(kUpdater));
  }
  // Destroying the owner drops its lock, so the file that stays behind no longer counts as a
  // block.
  EXPECT_FALSE(SingleInstanceBlock::Exists(kUpdater));
  EXPECT_FALSE(SingleInstanceBlock::OpenExisting(kUpdater, false));

  auto next = SingleInstanceBlock::CreateOrOpen(kUpdater);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->created());
  // The new creator zeroes whatever the previous owner left in the file.
  EXPECT_EQ(next->thread_id(), 0u) << "a new block starts zero-filled";
  EXPECT_EQ(next->token(), "");
}

TEST_F(SingleInstanceBlockTest, TheThreeProgramsHaveSeparateBlocks) {
  auto shelf = SingleInstanceBlock::CreateOrOpen(kShelf);
  auto reader = SingleInstanceBlock::CreateOrOpen(kReader);
  auto updater = SingleInstanceBlock::CreateOrOpen(kUpdater);
  ASSERT_TRUE(shelf && reader && updater);
  EXPECT_TRUE(shelf->created() && reader->created() && updater->created());
  shelf->set_token("shelf");
  reader->set_token("reader");
  // A read-only view of each name returns only the token written under that name.
  EXPECT_EQ(SingleInstanceBlock::OpenExisting(kShelf, true)->token(), "shelf");
  EXPECT_EQ(SingleInstanceBlock::OpenExisting(kReader, true)->token(), "reader");
}

TEST_F(SingleInstanceBlockTest, AKilledOwnerLeavesNoBlockBehind) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child creates the block, stores 4242 and then sends one byte through the pipe. The parent
  // acts only after that byte, so the block is sure to exist.
  if (child == 0) {
    auto block = SingleInstanceBlock::CreateOrOpen(kShelf);
    char ok = block && block->created() ? 'y' : 'n';
    if (block) block->set_thread_id(4242);
    // _exit leaves the child without running the exit handlers and destructors it inherited from
    // the test process.
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    // The child waits here, holding the lock, until it is killed.
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, 'y');

  auto joined = SingleInstanceBlock::CreateOrOpen(kShelf);
  ASSERT_TRUE(joined);
  EXPECT_FALSE(joined->created());
  EXPECT_EQ(joined->thread_id(), 4242u);
  // The joiner is dropped before the kill, so the only lock left is the child's.
  joined.reset();

  // SIGKILL runs no cleanup code; only the kernel ending the process releases the lock.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(SingleInstanceBlock::Exists(kShelf));
  auto next = SingleInstanceBlock::CreateOrOpen(kShelf);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->created());
  // The new creator starts from zeros, not from the dead child's 4242.
  EXPECT_EQ(next->thread_id(), 0u);
}

TEST_F(SingleInstanceBlockTest, RefusesALinkInPlaceOfTheBlockFile) {
  auto block = SingleInstanceBlock::CreateOrOpen(kReader);
  ASSERT_TRUE(block);
  std::string file = OnlyBlockFile();
  // Dropping the block releases its lock but leaves its file, which is then swapped for a link.
  block.reset();
  std::string elsewhere = home_.path() + "elsewhere";
  testing::WriteTestFile(elsewhere, "keep me");
  ASSERT_TRUE(RemoveFile(file));
  ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0);

  std::string error;
  // O_NOFOLLOW makes the open fail on the link, so CreateOrOpen reports an error instead of using
  // the link.
  EXPECT_FALSE(SingleInstanceBlock::CreateOrOpen(kReader, &error));
  EXPECT_FALSE(error.empty());
  // The link's target is never opened, so its content stays untouched.
  EXPECT_EQ(*ReadWholeFile(elsewhere), "keep me");
}

}  // namespace
}  // namespace platform
