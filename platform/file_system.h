// SPDX-License-Identifier: MIT
// File-system primitives. Paths are UTF-8 texts using kPathSeparator. Every
// function is thread-safe and reports failure by its result; none throws.
#ifndef VELLUM_PLATFORM_FILE_SYSTEM_H_
#define VELLUM_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_handle.h"

namespace platform {

enum class PathKind { kMissing = 0, kFile = 1, kFolder = 2 };

// What `path` names, following symbolic links; a trailing separator is allowed.
PathKind GetPathKind(const std::string& path);

struct FolderEntry {
  std::string name;
  bool is_folder = false;   // a real folder, not a link to one
  bool is_symlink = false;  // the entry itself is a symbolic link
};

// The entries of `folder` without "." and "..", in no particular order.
// std::nullopt when the folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder);

// Creates one folder (its parent must exist). `private_mode` makes it 0700
// instead of 0755. True when it was created or already is a folder.
bool MakeFolder(const std::string& path, bool private_mode = false);
bool RemoveEmptyFolder(const std::string& path);
// Removes a file or a symbolic link (never what the link points to).
bool RemoveFile(const std::string& path);
// Replaces `to` atomically when both lie on one file system.
bool RenamePath(const std::string& from, const std::string& to);

// Whether the file may be run as a program (any execute permission here).
bool IsExecutableFile(const std::string& path);
// Marks the file as a program that may be run (mode 0755) or as plain data
// (mode 0644).
bool SetFileExecutable(const std::string& path, bool executable);

// Reads a whole file. std::nullopt when it cannot be read or is larger than
// `max_bytes`.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         uint64_t max_bytes = UINT64_MAX);

// Writes `data` to a temporary file beside `path`, flushes it and renames it
// over `path`, so readers see the old or the new content, never a mix.
// `private_mode` gives the file mode 0600 instead of 0644.
bool WriteFileAtomically(const std::string& path, std::string_view data,
                         bool private_mode = false);

// Like WriteFileAtomically, without waiting for the data to reach the disk:
// readers and a crash of this process still never see a partial file, but
// after a power loss the file may be empty. For contents that can be made
// again, where a flush per file would cost more than the file is worth.
bool ReplaceFile(const std::string& path, std::string_view data);

// Appends `data` to `path` with one write, creating the file (mode 0644) when
// it is missing. True when everything was written.
bool AppendToFile(const std::string& path, std::string_view data);

// Size of a file in bytes, std::nullopt when it is missing or not a file.
std::optional<uint64_t> FileSize(const std::string& path);

// Last modification time of a file, in whole seconds since 1970-01-01 UTC;
// std::nullopt when it is missing or not a file.
std::optional<int64_t> FileModifiedTime(const std::string& path);

// What tells one file apart from another on the machine (here the device and
// the inode): a path that names a different identity than before now leads to
// another file, such as one renamed over it. std::nullopt when it is missing
// or not a file.
std::optional<std::string> FileIdentity(const std::string& path);

// Canonical absolute form of an existing path (links resolved).
std::optional<std::string> RealPath(const std::string& path);

// Folders the system offers to programs. kProgramFiles maps to a per-user
// program folder here.
enum class ShellFolderId { kCommonDesktop, kCommonPrograms, kProgramFiles };
std::optional<std::string> ShellFolder(ShellFolderId id);

// An exclusive advisory lock on a lock file, held while the object lives and
// released by the kernel if the process dies.
class FileLock {
 public:
  // Blocks until the lock on `lock_path` is held; `held()` is false when the
  // lock file could not be opened.
  explicit FileLock(const std::string& lock_path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return file_.valid(); }

 private:
  FileHandle file_;  // closing it releases the lock
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_FILE_SYSTEM_H_
