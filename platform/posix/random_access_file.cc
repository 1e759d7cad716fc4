// SPDX-License-Identifier: MIT
#include "platform/random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"

namespace platform {
namespace {

class PosixRandomAccessFile final : public RandomAccessFile {
 public:
  PosixRandomAccessFile(FileHandle file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const override { return size_; }

  int64_t ReadAt(uint64_t offset, size_t length, char* buffer) const override {
    size_t done = 0;
    while (done < length) {
      ssize_t n = pread(Descriptor(file_), buffer + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  intptr_t native_handle() const override { return file_.get(); }

 private:
  const FileHandle file_;
  const uint64_t size_;
};

}  // namespace

std::unique_ptr<RandomAccessFile> RandomAccessFile::Open(const std::string& path) {
  // Without O_NONBLOCK opening a pipe would wait for a writer; anything but a
  // regular file is refused below, and reads of regular files never block.
  FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) return nullptr;
  struct stat st{};
  if (fstat(Descriptor(file), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_unique<PosixRandomAccessFile>(std::move(file),
                                                 static_cast<uint64_t>(st.st_size));
}

}  // namespace platform
