// SPDX-License-Identifier: MIT
// Loading a shared library and finding its exported functions by name (the
// legacy-book player the shelf loads, the updater the library host runs). A
// loaded library stays in the process until it ends, even after the object
// is gone: a call into it may leave threads of its own running (waiting for
// a program it started, say), whose code must not go away under them.
// Thread-safe.
#ifndef VELLUM_PLATFORM_SHARED_LIBRARY_H_
#define VELLUM_PLATFORM_SHARED_LIBRARY_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/native_handle.h"

namespace platform {

// The file name of library `name` on this system ("libLeafPlayer.so").
std::string SharedLibraryFileName(std::string_view name);

class SharedLibrary {
 public:
  // nullptr (with the system's reason in *error when given) when the file is
  // not a library that loads here.
  static std::unique_ptr<SharedLibrary> Load(const std::string& path,
                                             std::string* error = nullptr);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of the exported symbol `name`; nullptr when there is none.
  void* Symbol(const std::string& name) const;

 private:
  explicit SharedLibrary(LibraryHandle handle) : handle_(std::move(handle)) {}
  LibraryHandle handle_;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_SHARED_LIBRARY_H_
