// SPDX-License-Identifier: MIT
#include "updater/digesting_file_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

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
// each file holds exactly its own bytes, and its checks are those of its
// bytes (the CRC-32 compared with zlib's).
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
  char seed = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = home.path() + "file";
    auto file = platform::ReadWriteFile::Open(
        path, platform::ReadWriteFile::OpenMode::kCreateOrTruncate);
    ASSERT_TRUE(file);
    writer.Begin(std::move(file));
    std::string expected;
    for (size_t size : c.pieces) {
      std::string piece = Pattern(size, seed++);
      ASSERT_TRUE(writer.Add(piece));
      expected += piece;
    }
    std::optional<FileCheck> check = writer.Finish();
    ASSERT_TRUE(check);
    EXPECT_EQ(platform::ReadWholeFile(path), expected);
    EXPECT_EQ(check->length, expected.size());
    EXPECT_EQ(check->crc32, ::crc32(0, reinterpret_cast<const Bytef*>(expected.data()),
                                    static_cast<uInt>(expected.size())));
    FileDigest digest;
    digest.Add(expected);
    EXPECT_EQ(check->sha256, digest.FinishSha256());
  }
}

}  // namespace
}  // namespace updater
