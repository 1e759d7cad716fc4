// SPDX-License-Identifier: MIT
#include "updater/file_digest.h"

#include <libdeflate.h>
#include <openssl/evp.h>

#include <vector>

#include "platform/random_access_file.h"

namespace updater {

struct FileDigest::Sha {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~Sha() { EVP_MD_CTX_free(context); }
};

FileDigest::FileDigest() : sha_(std::make_unique<Sha>()) {
  EVP_DigestInit_ex(sha_->context, EVP_sha256(), nullptr);
}

FileDigest::~FileDigest() = default;

void FileDigest::Add(std::string_view bytes) {
  length_ += bytes.size();
  // libdeflate's CRC-32 folds with carry-less multiplication where the
  // processor has it: several times faster than a table-driven one, which
  // would cost a download almost as much as its SHA-256.
  crc_ = libdeflate_crc32(crc_, bytes.data(), bytes.size());
  EVP_DigestUpdate(sha_->context, bytes.data(), bytes.size());
}

std::string FileDigest::FinishSha256() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(sha_->context, digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

std::optional<FileCheck> CheckFile(const std::string& path) {
  auto file = platform::RandomAccessFile::Open(path);
  if (!file) return std::nullopt;
  FileDigest digest;
  std::vector<char> buffer(1 << 20);
  uint64_t offset = 0;
  while (offset < file->size()) {
    int64_t n = file->ReadAt(offset, buffer.size(), buffer.data());
    if (n <= 0) return std::nullopt;
    digest.Add(std::string_view(buffer.data(), static_cast<size_t>(n)));
    offset += static_cast<uint64_t>(n);
  }
  return FileCheck{digest.length(), digest.crc32(), digest.FinishSha256()};
}

}  // namespace updater
