// SPDX-License-Identifier: MIT
// A program's named instance block: 3080 bytes shared by every process of the
// user that opens the same name. The programs keep their main thread's id, the
// latest command line and the current token in it:
//
//   offset    0, 4 bytes     thread id (32-bit, little-endian)
//   offset    4, 2048 bytes  command line, zero-terminated
//   offset 2052, 4 bytes     a 32-bit word (the reader's window handle)
//   offset 2056, 1024 bytes  token, zero-terminated
//
// The block "exists" exactly while the process that created it holds it: the
// creator keeps a lock the system drops when the process ends, however it ends,
// so a crashed owner never makes the next start a later instance. Everything
// the block holds is readable only by the user (it carries the token).
//
// An object is tied to nothing but its mapping; field accessors may be called
// from any thread. Other processes write the block concurrently, so a field read
// is a snapshot and a text is cut at its size limit, never read past the block.
#ifndef VELLUM_PLATFORM_SINGLE_INSTANCE_BLOCK_H_
#define VELLUM_PLATFORM_SINGLE_INSTANCE_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/native_handle.h"

namespace platform {

inline constexpr size_t kSingleInstanceBlockSize = 3080;
inline constexpr size_t kBlockThreadIdOffset = 0;
inline constexpr size_t kBlockCommandLineOffset = 4;
inline constexpr size_t kBlockCommandLineSize = 2048;
inline constexpr size_t kBlockWindowWordOffset = 2052;
inline constexpr size_t kBlockTokenOffset = 2056;
inline constexpr size_t kBlockTokenSize = 1024;

class SingleInstanceBlock {
 public:
  // Creates the block `name`, or joins it when a live process already created
  // it; created() tells which. A created block starts zero-filled. nullptr
  // (with a reason in *error when given) when the block cannot be made.
  static std::unique_ptr<SingleInstanceBlock> CreateOrOpen(std::string_view name,
                                                           std::string* error = nullptr);

  // Opens the block `name` only when a live process created it; nullptr when
  // none did. A read-only block ignores every setter.
  static std::unique_ptr<SingleInstanceBlock> OpenExisting(std::string_view name,
                                                           bool read_only);

  // True when a live process holds the block `name`; opens nothing.
  static bool Exists(std::string_view name);

  ~SingleInstanceBlock();
  SingleInstanceBlock(const SingleInstanceBlock&) = delete;
  SingleInstanceBlock& operator=(const SingleInstanceBlock&) = delete;

  // This object created the block (the process is the first instance).
  bool created() const { return created_; }

  uint32_t thread_id() const;
  void set_thread_id(uint32_t id);
  // At most 2047 bytes: a longer text is cut to fit with its terminator.
  std::string command_line() const;
  void set_command_line(std::string_view text);
  uint32_t window_word() const;
  void set_window_word(uint32_t value);
  // At most 1023 bytes, cut like the command line.
  std::string token() const;
  void set_token(std::string_view text);

 private:
  SingleInstanceBlock(unsigned char* memory, FileHandle handle, bool created, bool read_only)
      : memory_(memory), handle_(std::move(handle)), created_(created), read_only_(read_only) {}

  uint32_t ReadWord(size_t offset) const;
  void WriteWord(size_t offset, uint32_t value);
  std::string ReadText(size_t offset, size_t size) const;
  void WriteText(size_t offset, size_t size, std::string_view text);

  unsigned char* memory_;  // the whole block, mapped
  FileHandle handle_;      // holds the owner lock when created_
  bool created_;
  bool read_only_;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_SINGLE_INSTANCE_BLOCK_H_
