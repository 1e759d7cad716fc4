// SPDX-License-Identifier: MIT
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/descriptor.h"
#include "platform/roots.h"

namespace platform {

PathKind GetPathKind(const std::string& path) {
  // An empty path counts as missing. stat follows symlinks, and anything it finds that is not a
  // folder, such as a device or a pipe, counts as a file.
  if (path.empty()) return PathKind::kMissing;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return PathKind::kMissing;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<FolderEntry> entries;
  int dir_fd = dirfd(dir);
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // AT_SYMLINK_NOFOLLOW describes the link itself, so a symlink to a folder has is_symlink set
    // and is_folder clear. Entries that vanish between readdir and fstatat are skipped, and the
    // order is whatever readdir returns.
    if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderEntry entry;
    entry.name = std::move(name);
    entry.is_symlink = S_ISLNK(st.st_mode);
    entry.is_folder = S_ISDIR(st.st_mode);
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return entries;
}

bool MakeFolder(const std::string& path, bool private_mode) {
  if (mkdir(path.c_str(), private_mode ? 0700 : 0755) == 0) return true;
  // A folder that already exists counts as success, but an existing file at the path does not. The
  // process umask further limits the mode.
  return errno == EEXIST && GetPathKind(path) == PathKind::kFolder;
}

bool RemoveEmptyFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenamePath(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

std::optional<int64_t> FileModifiedTime(const std::string& path) {
  struct stat st{};
  // Only regular files have a time here, counted in whole seconds since the Unix epoch.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

std::optional<std::string> FileIdentity(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The text has the form "device:inode", for example "2049:131074", and it is the same for every
  // hard link to one file and across renames.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  // True when any owner, group or other execute bit is set. This says nothing about whether this
  // process may actually run the file.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool SetFileExecutable(const std::string& path, bool executable) {
  // Replaces the whole mode with 0755 or 0644, so any other permission bits are dropped.
  return chmod(path.c_str(), executable ? 0755 : 0644) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t max_bytes) {
  // Without O_NONBLOCK opening a pipe would wait for a writer; anything but a
  // regular file is refused below, and reads of regular files never block.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(fd);
    return std::nullopt;
  }
  std::string data;
  // The stat size only sizes the reservation. The loop reads to end of file and checks the limit
  // again, because the file can grow while it is being read.
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // A file that grows past max_bytes during the read fails as a whole instead of returning a
    // cut-off prefix.
    if (data.size() > max_bytes) {
      close(fd);
      return std::nullopt;
    }
  }
  close(fd);
  return data;
}

bool AppendToFile(const std::string& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A failed or zero-byte write ends the loop, and the shortfall in done makes the result false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close runs in every case, and both the close and a complete write must succeed.
  return close(fd) == 0 && done == data.size();
}

namespace {

// Writes `data` to a fresh temporary file beside `path` and renames it over
// `path`; with `durable` the data is flushed to the disk before the rename.
bool WriteThroughTemporary(const std::string& path, std::string_view data, mode_t mode,
                           bool durable) {
  // mkstemp replaces the trailing XXXXXX with a unique name and creates the file in the same
  // folder as path, so the later rename stays on one file system.
  std::string temp = path + ".tmpXXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp creates the file as 0600, and this sets the requested mode before the rename makes the
  // file visible at path.
  fchmod(fd, mode);
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (durable) ok = ok && fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is always released.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  // On any failure the temporary file is removed, and whatever already existed at path is left
  // untouched.
  unlink(temp.c_str());
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, bool private_mode) {
  // The data is flushed with fsync before the rename. ReplaceFile skips that flush.
  return WriteThroughTemporary(path, data, private_mode ? 0600 : 0644, /*durable=*/true);
}

bool ReplaceFile(const std::string& path, std::string_view data) {
  return WriteThroughTemporary(path, data, 0644, /*durable=*/false);
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath resolves every symlink, "." and ".." part, and it fails when any part of the path
  // does not exist.
  if (!realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

std::optional<std::string> ShellFolder(ShellFolderId id) {
  // The desktop and menu entries of a per-user installation; program files go to
  // the user's own program folder.
  std::string data = SystemDataDirectory();
  std::string path;
  switch (id) {
    // Each folder lies under SystemDataDirectory and is created on demand. If it cannot be
    // created, no path is returned.
    case ShellFolderId::kCommonDesktop: path = data + "/desktop"; break;
    case ShellFolderId::kCommonPrograms: path = data + "/applications"; break;
    case ShellFolderId::kProgramFiles: path = data + "/programs"; break;
  }
  if (!MakeFolder(path)) return std::nullopt;
  return path;
}

FileLock::FileLock(const std::string& lock_path) {
  FileHandle file(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file.valid()) return;
  // flock blocks until the exclusive lock is granted and retries when a signal interrupts it. Any
  // other error leaves file_ empty, and the local handle then closes the file.
  while (flock(Descriptor(file), LOCK_EX) != 0) {
    if (errno != EINTR) return;
  }
  // file_ is set only once the lock is held. The lock lasts until the descriptor closes when the
  // FileLock is destroyed.
  file_ = std::move(file);
}

FileLock::~FileLock() = default;

}  // namespace platform
