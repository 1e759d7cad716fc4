// SPDX-License-Identifier: MIT
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

std::string SharedLibraryFileName(std::string_view name) {
  return "lib" + std::string(name) + ".so";
}

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::Symbol(const std::string& name) const { return dlsym(handle_, name.c_str()); }

}  // namespace platform
