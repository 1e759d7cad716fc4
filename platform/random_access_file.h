// SPDX-License-Identifier: MIT
// A file opened for reading at arbitrary offsets, such as a book container
// whose files are read one by one long after the header was parsed.
//
// Thread-safe: ReadAt keeps no file position, so several threads may read
// through one object at once. The object owns the open handle.
#ifndef VELLUM_PLATFORM_RANDOM_ACCESS_FILE_H_
#define VELLUM_PLATFORM_RANDOM_ACCESS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;

  // Opens an existing regular file for reading; others may read and write it
  // meanwhile. nullptr when it is missing, a folder, or cannot be opened.
  static std::unique_ptr<RandomAccessFile> Open(const std::string& path);

  // Length of the file when it was opened.
  virtual uint64_t size() const = 0;

  // Reads up to `length` bytes at `offset` into `buffer`. Returns the number
  // of bytes read, which is short only at the end of the file; -1 on an I/O
  // error.
  virtual int64_t ReadAt(uint64_t offset, size_t length, char* buffer) const = 0;

 private:
  // The open file, for the back-end's functions that hand it to the system
  // (sending it through a socket); they reach it through the back-end's own
  // accessor.
  friend struct RandomAccessFileAccess;
  virtual intptr_t native_handle() const = 0;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_RANDOM_ACCESS_FILE_H_
