// SPDX-License-Identifier: MIT
#include "updater/digesting_file_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/scoped_home.h"

namespace updater {
namespace {

constexpr size_t kBlock = DigestingFileWriter::kBlockBytes;

// `size` bytes that differ from block to block, so that a block written
// twice, out of order or not at all changes the file and its checks.
std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 131 + i / 4093);
  return bytes;
}

struct Case {
  const char* what;
  std::vector<size_t> pieces;  // the sizes handed to Add, in order
};

// One writer serves every case in turn, as it serves the files of one check:
// each file is ended before the previous one's checks are taken, so two
// files are in the writer at once. Each file holds exactly its own bytes, and
// its checks are those of its bytes (the CRC-32 compared with zlib's).
TEST(DigestingFileWriterTest, WritesEachFileWithTheChecksOfItsBytes) {
  const std::vector<Case> cases = {
      {"an empty file", {}},
      {"one small piece", {10}},
      {"pieces across block edges", {1, kBlock - 1, 2, kBlock, 7}},
      {"more blocks than the writer holds, in one piece",
       {(DigestingFileWriter::kBlocks + 2) * kBlock + 5}},
      {"many small pieces", std::vector<size_t>(300, 4099)},
      {"a small file after large ones", {3}},
  };
  platform::testing::ScopedHome home;
  DigestingFileWriter writer;
  std::vector<std::string> contents;
  auto take_and_compare = [&](size_t index) {
    SCOPED_TRACE(cases[index].what);
    std::optional<FileCheck> check = writer.TakeChecks();
    ASSERT_TRUE(check);
    const std::string& expected = contents[index];
    EXPECT_EQ(platform::ReadWholeFile(home.path() + "file" + std::to_string(index)), expected);
    EXPECT_EQ(check->length, expected.size());
    EXPECT_EQ(check->crc32, ::crc32(0, reinterpret_cast<const Bytef*>(expected.data()),
                                    static_cast<uInt>(expected.size())));
    FileDigest digest;
    digest.Add(expected);
    EXPECT_EQ(check->sha256, digest.FinishSha256());
  };
  char seed = 'a';
  for (size_t i = 0; i < cases.size(); ++i) {
    auto file = platform::ReadWriteFile::Open(
        home.path() + "file" + std::to_string(i),
        platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
    ASSERT_TRUE(file);
    writer.Begin(std::move(file));
    contents.emplace_back();
    for (size_t size : cases[i].pieces) {
      std::string piece = Pattern(size, seed++);
      ASSERT_TRUE(writer.Add(piece));
      contents.back() += piece;
    }
    writer.End();
    if (i > 0) take_and_compare(i - 1);
  }
  take_and_compare(cases.size() - 1);
  EXPECT_EQ(writer.waiting(), 0u);
  EXPECT_EQ(writer.TakeChecks(), std::nullopt) << "no file is waiting";
}

// With the process's file size limit at one block, the first file's second
// block cannot be written: that file fails, the bytes sent to it are
// refused, and the (small) file after it is still written whole.
TEST(DigestingFileWriterTest, AFailedWriteFailsOnlyItsOwnFile) {
  platform::testing::ScopedHome home;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a signal
  rlimit one_block = saved;
  one_block.rlim_cur = kBlock;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &one_block), 0);
  DigestingFileWriter writer;
  auto open = [&](const std::string& name) {
    return platform::ReadWriteFile::Open(home.path() + name,
                                         platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
  };
  auto big = open("big");
  auto small = open("small");
  ASSERT_TRUE(big && small);
  writer.Begin(std::move(big));
  const std::string block = Pattern(kBlock, 'x');
  bool refused = false;
  for (size_t i = 0; i < DigestingFileWriter::kBlocks + 4 && !refused; ++i)
    refused = !writer.Add(block);
  writer.End();
  writer.Begin(std::move(small));
  const std::string bytes = Pattern(kBlock - 11, 'q');
  bool small_taken = writer.Add(bytes.substr(0, 100)) && writer.Add(bytes.substr(100));
  writer.End();
  std::optional<FileCheck> big_check = writer.TakeChecks();
  std::optional<FileCheck> small_check = writer.TakeChecks();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_signal);

  EXPECT_TRUE(refused) << "Add goes on taking bytes after a failed write";
  EXPECT_EQ(big_check, std::nullopt);
  EXPECT_TRUE(small_taken);
  ASSERT_TRUE(small_check);
  EXPECT_EQ(small_check->length, bytes.size());
  EXPECT_EQ(platform::ReadWholeFile(home.path() + "small"), bytes);
}

}  // namespace
}  // namespace updater
