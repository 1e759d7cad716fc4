// SPDX-License-Identifier: MIT
// Each block is a file of 3080 bytes in the user's runtime folder (mode 0600),
// mapped shared. Its creator holds an open-file-description write lock on it
// for as long as it runs; the kernel drops that lock when the process ends, so
// "the block exists" means "the lock is held". The file itself is never
// removed: unlinking it could hand two starts two different files.
#include "platform/single_instance_block.h"

#include <endian.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/roots.h"

namespace platform {
namespace {

// The creator sizes a fresh file right after locking it; a joiner that comes
// in between waits this long for the size before giving up.
constexpr auto kSizeWait = std::chrono::seconds(2);

// Block names hold "/" and braces; every byte outside a safe set is written
// as %XX, so two names never share a file.
std::string BlockPath(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '{' || c == '}' || c == '-' || c == '_';
    if (plain) {
      file.push_back(static_cast<char>(c));
    } else {
      file.push_back('%');
      file.push_back(kHex[c >> 4]);
      file.push_back(kHex[c & 15]);
    }
  }
  return UserRuntimeDirectory() + "/" + file + ".block";
}

struct flock WholeFileLock(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long
  return lock;
}

bool IsHeld(int fd) {
  struct flock lock = WholeFileLock(F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

std::string Reason(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + strerror(errno);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Opens the block file without following links; it must be our own regular file.
int OpenBlockFile(const std::string& path, int flags, std::string* error) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetError(error, Reason("cannot open", path));
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    SetError(error, "not a private block file: " + path);
    close(fd);
    return -1;
  }
  if ((st.st_mode & 077) != 0 && (flags & O_ACCMODE) != O_RDONLY) fchmod(fd, 0600);
  return fd;
}

bool WaitForFullSize(int fd) {
  auto deadline = std::chrono::steady_clock::now() + kSizeWait;
  for (;;) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<size_t>(st.st_size) >= kSingleInstanceBlockSize) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

unsigned char* MapBlock(int fd, bool read_only) {
  void* memory = mmap(nullptr, kSingleInstanceBlockSize,
                      read_only ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<unsigned char*>(memory);
}

}  // namespace

std::unique_ptr<SingleInstanceBlock> SingleInstanceBlock::CreateOrOpen(std::string_view name,
                                                                       std::string* error) {
  std::string path = BlockPath(name);
  int fd = OpenBlockFile(path, O_RDWR | O_CREAT, error);
  if (fd < 0) return nullptr;

  struct flock lock = WholeFileLock(F_WRLCK);
  bool created = fcntl(fd, F_OFD_SETLK, &lock) == 0;
  if (!created && errno != EAGAIN && errno != EACCES) {
    SetError(error, Reason("cannot lock", path));
    close(fd);
    return nullptr;
  }
  if (created) {
    // A file left by an ended owner keeps its old size, so a joiner mapping it
    // meanwhile never touches pages past the end; the content is cleared below.
    if (ftruncate(fd, kSingleInstanceBlockSize) != 0) {
      SetError(error, Reason("cannot size", path));
      close(fd);
      return nullptr;
    }
  } else if (!WaitForFullSize(fd)) {
    SetError(error, "block never reached its size: " + path);
    close(fd);
    return nullptr;
  }
  unsigned char* memory = MapBlock(fd, false);
  if (!memory) {
    SetError(error, Reason("cannot map", path));
    close(fd);
    return nullptr;
  }
  if (created) memset(memory, 0, kSingleInstanceBlockSize);
  return std::unique_ptr<SingleInstanceBlock>(
      new SingleInstanceBlock(memory, FileHandle(fd), created, false));
}

std::unique_ptr<SingleInstanceBlock> SingleInstanceBlock::OpenExisting(std::string_view name,
                                                                       bool read_only) {
  std::string path = BlockPath(name);
  int fd = OpenBlockFile(path, read_only ? O_RDONLY : O_RDWR, nullptr);
  if (fd < 0) return nullptr;
  unsigned char* memory = nullptr;
  if (IsHeld(fd) && WaitForFullSize(fd)) memory = MapBlock(fd, read_only);
  if (!memory) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<SingleInstanceBlock>(
      new SingleInstanceBlock(memory, FileHandle(fd), false, read_only));
}

bool SingleInstanceBlock::Exists(std::string_view name) {
  std::string path = BlockPath(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool held = IsHeld(fd);
  close(fd);
  return held;
}

SingleInstanceBlock::~SingleInstanceBlock() {
  munmap(memory_, kSingleInstanceBlockSize);
  handle_.Reset();  // drops the owner lock
}

uint32_t SingleInstanceBlock::ReadWord(size_t offset) const {
  uint32_t value =
      std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(memory_ + offset))
          .load(std::memory_order_acquire);
  return le32toh(value);
}

void SingleInstanceBlock::WriteWord(size_t offset, uint32_t value) {
  if (read_only_) return;
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(memory_ + offset))
      .store(htole32(value), std::memory_order_release);
}

std::string SingleInstanceBlock::ReadText(size_t offset, size_t size) const {
  const char* text = reinterpret_cast<const char*>(memory_ + offset);
  return std::string(text, strnlen(text, size - 1));
}

void SingleInstanceBlock::WriteText(size_t offset, size_t size, std::string_view text) {
  if (read_only_) return;
  size_t length = std::min(text.size(), size - 1);
  memcpy(memory_ + offset, text.data(), length);
  memory_[offset + length] = 0;
}

uint32_t SingleInstanceBlock::thread_id() const { return ReadWord(kBlockThreadIdOffset); }
void SingleInstanceBlock::set_thread_id(uint32_t id) { WriteWord(kBlockThreadIdOffset, id); }

std::string SingleInstanceBlock::command_line() const {
  return ReadText(kBlockCommandLineOffset, kBlockCommandLineSize);
}
void SingleInstanceBlock::set_command_line(std::string_view text) {
  WriteText(kBlockCommandLineOffset, kBlockCommandLineSize, text);
}

uint32_t SingleInstanceBlock::window_word() const { return ReadWord(kBlockWindowWordOffset); }
void SingleInstanceBlock::set_window_word(uint32_t value) {
  WriteWord(kBlockWindowWordOffset, value);
}

std::string SingleInstanceBlock::token() const {
  return ReadText(kBlockTokenOffset, kBlockTokenSize);
}
void SingleInstanceBlock::set_token(std::string_view text) {
  WriteText(kBlockTokenOffset, kBlockTokenSize, text);
}

}  // namespace platform
