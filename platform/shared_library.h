// SPDX-License-Identifier: MIT
// Loading a shared library of the suite and calling into it: the legacy-book
// player the shelf loads for each legacy book. Thread-safe; a library object
// belongs to one thread.
#ifndef VELLUM_PLATFORM_SHARED_LIBRARY_H_
#define VELLUM_PLATFORM_SHARED_LIBRARY_H_

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The file name of library `name` on this system ("libLeafPlayer.so").
std::string SharedLibraryFileName(std::string_view name);

class SharedLibrary {
 public:
  // nullptr when `path` cannot be loaded.
  static std::unique_ptr<SharedLibrary> Load(const std::string& path);
  // Unloads the library.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of exported symbol `name`, or nullptr.
  void* Symbol(const std::string& name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace platform

#endif  // VELLUM_PLATFORM_SHARED_LIBRARY_H_
