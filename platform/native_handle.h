// SPDX-License-Identifier: MIT
// Owning handles of the system's objects, one move-only type per kind: the
// handle closes what it holds when it is destroyed, reset or assigned. The
// value is the back-end's own (a descriptor here; a HANDLE or a SOCKET on
// Windows, which fit in intptr_t as well) and only back-ends read it.
//
// FileHandle: files, pipes, events, queues and shared memory.
// SocketHandle: sockets, which some systems close by a call of their own.
// ThreadHandle: a started thread; joining it takes the value back, so
//   dropping a handle that was never joined only lets the thread go.
// LibraryHandle: a loaded shared library.
//
// A handle belongs to one thread at a time.
#ifndef VELLUM_PLATFORM_NATIVE_HANDLE_H_
#define VELLUM_PLATFORM_NATIVE_HANDLE_H_

#include <cstdint>
#include <utility>

namespace platform {

template <typename Kind>
class UniqueHandle {
 public:
  static constexpr intptr_t kInvalid = -1;

  UniqueHandle() = default;
  explicit UniqueHandle(intptr_t value) : value_(value) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool valid() const { return value_ != kInvalid; }
  intptr_t get() const { return value_; }
  // Hands the value over without closing it; the handle is then invalid.
  intptr_t Release() { return std::exchange(value_, kInvalid); }
  // Closes the held value, if any, and holds `value` instead.
  void Reset(intptr_t value = kInvalid) {
    if (valid()) Kind::Close(value_);
    value_ = value;
  }

 private:
  intptr_t value_ = kInvalid;
};

struct FileHandleKind {
  static void Close(intptr_t value);
};
struct SocketHandleKind {
  static void Close(intptr_t value);
};

struct ThreadHandleKind {
  static void Close(intptr_t value);
};
struct LibraryHandleKind {
  static void Close(intptr_t value);
};

using FileHandle = UniqueHandle<FileHandleKind>;
using SocketHandle = UniqueHandle<SocketHandleKind>;
using ThreadHandle = UniqueHandle<ThreadHandleKind>;
using LibraryHandle = UniqueHandle<LibraryHandleKind>;

}  // namespace platform

#endif  // VELLUM_PLATFORM_NATIVE_HANDLE_H_
