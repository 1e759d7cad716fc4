// SPDX-License-Identifier: MIT
#include "platform/replacement_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// New content goes into a temporary file next to the target, and Commit renames it over the
// target. Readers of the path therefore see either the old content or the whole new one.
class PosixReplacementFile final : public ReplacementFile {
 public:
  PosixReplacementFile(std::string path, std::string temp, int fd, uint64_t length)
      : path_(std::move(path)), temp_(std::move(temp)), fd_(fd), length_(length) {}

  // After a successful Commit, fd_ is -1 and the temporary has become the target. So only a
  // dropped, uncommitted replacement gets its temporary removed here.
  ~PosixReplacementFile() override {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(temp_.c_str());
  }
  PosixReplacementFile(const PosixReplacementFile&) = delete;
  PosixReplacementFile& operator=(const PosixReplacementFile&) = delete;

  const std::string& path() const override { return path_; }
  uint64_t length() const override { return length_; }

  bool WriteAt(uint64_t offset, std::string_view data) override {
    // Checking offset against length_ first keeps length_ - offset from wrapping. The subtraction
    // avoids overflowing offset + size. Example: length 10, offset 8, three bytes gives 3 > 2,
    // which is refused.
    if (committed_ || offset > length_ || data.size() > length_ - offset) return false;
    while (!data.empty()) {
      // pwrite may write fewer bytes than asked, so the loop advances by n. A result of 0 counts
      // as failure so the loop cannot spin forever.
      ssize_t n = pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }

  std::optional<std::string> ReadAt(uint64_t offset, size_t size) override {
    // Same bounds rule as WriteAt. A zero-byte read at offset == length_ returns an empty string.
    if (committed_ || offset > length_ || size > length_ - offset) return std::nullopt;
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
      ssize_t n = pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      done += static_cast<size_t>(n);
    }
    return bytes;
  }

  using ReplacementFile::Commit;
  bool Commit(FileMode mode, CommitDurability durability) override {
    if (committed_) return true;
    // Permissions are set before the rename, so the target never appears with the temporary's
    // private mode.
    if (fchmod(fd_, mode == FileMode::kProgram ? 0755 : 0644) != 0) return false;
    // kOnDisk forces the data to disk before the rename can expose it. kWrittenBack skips that
    // wait.
    if (durability == CommitDurability::kOnDisk && fdatasync(fd_) != 0) return false;
    // On failure, committed_ stays false and the descriptor stays open, so Commit can simply be
    // called again; the fchmod repeats harmlessly.
    if (rename(temp_.c_str(), path_.c_str()) != 0) return false;
    committed_ = true;
    close(fd_);
    // Resetting to -1 keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return true;
  }

 private:
  const std::string path_;
  const std::string temp_;
  int fd_;
  const uint64_t length_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<ReplacementFile> ReplacementFile::Create(const std::string& path,
                                                         uint64_t length) {
  // mkostemp replaces the six X characters with a unique suffix. Because the temporary sits in the
  // target's folder, the later rename stays within one file system.
  std::string temp = path + ".tmpXXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  // This also fails when the target's folder does not exist.
  if (fd < 0) return nullptr;
  // posix_fallocate reports its error as its result, not through errno.
  if (length > 0 && posix_fallocate(fd, 0, static_cast<off_t>(length)) != 0) {
    // No object owns the temporary yet, so it is removed here. Zero length skips preallocation,
    // since posix_fallocate rejects a zero length.
    close(fd);
    unlink(temp.c_str());
    return nullptr;
  }
  // Preallocation makes the whole length readable, so unwritten ranges read back as zero bytes.
  return std::make_unique<PosixReplacementFile>(path, std::move(temp), fd, length);
}

}  // namespace platform
