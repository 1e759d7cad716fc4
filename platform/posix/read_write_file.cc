// SPDX-License-Identifier: MIT
#include "platform/read_write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"

namespace platform {

std::unique_ptr<ReadWriteFile> ReadWriteFile::Open(const std::string& path,
                                                         OpenMode mode) {
  int flags = O_RDWR | O_CLOEXEC;
  // Only kCreateOrTruncate creates or empties the file, and other modes need it to exist already.
  // The 0644 mode applies only on creation and is reduced by the umask.
  if (mode == OpenMode::kCreateOrTruncate) flags |= O_CREAT | O_TRUNC;
  FileHandle file(open(path.c_str(), flags, 0644));
  if (!file.valid()) return nullptr;
  struct stat st{};
  // Folders and other non-regular files are refused.
  if (fstat(Descriptor(file), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::unique_ptr<ReadWriteFile>(new ReadWriteFile(std::move(file)));
}

ReadWriteFile::~ReadWriteFile() = default;

// Loops over partial writes and retries on EINTR. Returns false on an error or a zero-byte write,
// possibly after some data was already written.
bool ReadWriteFile::WriteAt(uint64_t offset, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = pwrite(Descriptor(file_), data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Stops early only at end of file, so a count below size means the file ended; a read error gives
// nullopt.
std::optional<size_t> ReadWriteFile::ReadAt(uint64_t offset, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n =
        pread(Descriptor(file_), buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Grows the file with zero bytes or cuts it short.
bool ReadWriteFile::SetLength(uint64_t length) {
  return ftruncate(Descriptor(file_), static_cast<off_t>(length)) == 0;
}

std::optional<uint64_t> ReadWriteFile::Length() {
  struct stat st{};
  if (fstat(Descriptor(file_), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// fdatasync flushes the data but not necessarily metadata such as timestamps.
bool ReadWriteFile::Sync() { return fdatasync(Descriptor(file_)) == 0; }

}  // namespace platform
