// SPDX-License-Identifier: MIT
// An open file read and written at explicit offsets, for files that are
// filled piece by piece (partial downloads and their progress records).
//
// Thread-compatible: one object may be used from several threads only with
// external locking. Every operation reports failure by its result; none
// throws. Writes go straight to the operating system (no buffering in the
// process), so what WriteAt accepted survives the process dying; Sync makes it
// survive the system going down as well.
#ifndef VELLUM_PLATFORM_READ_WRITE_FILE_H_
#define VELLUM_PLATFORM_READ_WRITE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_handle.h"

namespace platform {

class ReadWriteFile {
 public:
  enum class OpenMode {
    kExisting,        // read and write an existing file; fails when missing
    kCreateOrTruncate,  // create (mode 0644) or empty an existing file
  };

  // nullptr when the file cannot be opened in that mode.
  static std::unique_ptr<ReadWriteFile> Open(const std::string& path, OpenMode mode);

  ~ReadWriteFile();
  ReadWriteFile(const ReadWriteFile&) = delete;
  ReadWriteFile& operator=(const ReadWriteFile&) = delete;

  // Writes all of `data` at `offset`; false on any short or failed write.
  bool WriteAt(uint64_t offset, std::string_view data);
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  // std::nullopt on a read error.
  std::optional<size_t> ReadAt(uint64_t offset, char* buffer, size_t size);
  // Makes the file exactly `length` bytes long, cutting or zero-extending it.
  bool SetLength(uint64_t length);
  std::optional<uint64_t> Length();
  // Waits until the file's data has reached the storage device.
  bool Sync();

 private:
  explicit ReadWriteFile(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_READ_WRITE_FILE_H_
