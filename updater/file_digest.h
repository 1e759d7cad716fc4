// SPDX-License-Identifier: MIT
// The checks of an update file, computed in one pass as its bytes go by: the
// length, the CRC-32 of IEEE 802.3 (the list's CheckSum) and the SHA-256.
// One owner thread.
#ifndef VELLUM_UPDATER_FILE_DIGEST_H_
#define VELLUM_UPDATER_FILE_DIGEST_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

class FileDigest {
 public:
  FileDigest();
  ~FileDigest();
  FileDigest(const FileDigest&) = delete;
  FileDigest& operator=(const FileDigest&) = delete;

  void Add(std::string_view bytes);
  uint64_t length() const { return length_; }
  uint32_t crc32() const { return crc_; }
  // Lower-case hex of the SHA-256 of everything added. Ends the digest.
  std::string FinishSha256();

 private:
  struct Sha;
  std::unique_ptr<Sha> sha_;
  uint64_t length_ = 0;
  uint32_t crc_ = 0;
};

struct FileCheck {
  uint64_t length = 0;
  uint32_t crc32 = 0;
  std::string sha256;
};

// The checks of the file at `path`; std::nullopt when it cannot be read.
std::optional<FileCheck> CheckFile(const std::string& path);

}  // namespace updater

#endif  // VELLUM_UPDATER_FILE_DIGEST_H_
