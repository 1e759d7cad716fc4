// SPDX-License-Identifier: MIT
// New content for a file, built in a temporary file beside it and put in
// place by Commit: the file's name only ever holds its old content or the
// whole new one (after a crash too, unless Commit was told not to wait for
// the disk), and a replacement dropped before Commit leaves nothing behind.
//
// Thread-safe: WriteAt and ReadAt may run on several threads at once
// (writes to different ranges); Commit and destruction belong to one owner
// thread and overlap nothing.
#ifndef VELLUM_PLATFORM_REPLACEMENT_FILE_H_
#define VELLUM_PLATFORM_REPLACEMENT_FILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileMode {
  kData,     // plain data (0644)
  kProgram,  // a program that may be run (0755)
};

// What Commit waits for before the rename.
enum class CommitDurability {
  // The content is on the disk first: after a crash the name holds the old
  // content or the whole new one.
  kOnDisk,
  // The content is renamed as soon as it is written, as a download is
  // written: the system writes it out later, and a crash soon after may leave
  // the name short of it. For files that are checked when they are used or
  // can be fetched again.
  kWrittenBack,
};

class ReplacementFile {
 public:
  // Creates the temporary file in the folder of `path`, `length` bytes long
  // with the room for them reserved, so that writes within it never fail for
  // lack of space. nullptr when it cannot be created there.
  static std::unique_ptr<ReplacementFile> Create(const std::string& path, uint64_t length);

  // Removes the temporary file unless it was committed.
  virtual ~ReplacementFile() = default;

  virtual const std::string& path() const = 0;
  virtual uint64_t length() const = 0;

  // Writes all of `data` at `offset`, which must lie within length().
  virtual bool WriteAt(uint64_t offset, std::string_view data) = 0;

  // The `size` bytes at `offset`, as written so far; std::nullopt when they
  // do not lie within length() or cannot be read.
  virtual std::optional<std::string> ReadAt(uint64_t offset, size_t size) = 0;

  // Waits until the content has reached the disk (unless `durability` says
  // otherwise), gives the file `mode` and renames it over path(). False when
  // any step fails: the temporary file stays, and a later call tries again.
  virtual bool Commit(FileMode mode, CommitDurability durability) = 0;
  bool Commit(FileMode mode) { return Commit(mode, CommitDurability::kOnDisk); }
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_REPLACEMENT_FILE_H_
