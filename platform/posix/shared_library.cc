// SPDX-License-Identifier: MIT
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

// The library pointer is stored in an intptr_t handle and cast back, so that integer type must be
// wide enough to hold it.
static_assert(sizeof(void*) <= sizeof(intptr_t), "a library handle must fit");

// For example, "vellum" becomes "libvellum.so".
std::string SharedLibraryFileName(std::string_view name) {
  return "lib" + std::string(name) + ".so";
}

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::string& path, std::string* error) {
  // A name without a folder would be searched for along the library path.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol now, so a missing one fails the load instead of a later call.
  // RTLD_LOCAL keeps the library's symbols from resolving other libraries. RTLD_NODELETE keeps the
  // code mapped after dlclose.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    // The caller may pass no error string, in which case the dlerror text is simply dropped.
    if (error) *error = dlerror();
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(
      new SharedLibrary(LibraryHandle(reinterpret_cast<intptr_t>(handle))));
}

// LibraryHandle calls this to release the handle; because of RTLD_NODELETE, the code itself stays
// mapped.
void LibraryHandleKind::Close(intptr_t value) { dlclose(reinterpret_cast<void*>(value)); }

SharedLibrary::~SharedLibrary() = default;

// dlsym returns null when the library has no symbol of that name.
void* SharedLibrary::Symbol(const std::string& name) const {
  return dlsym(reinterpret_cast<void*>(handle_.get()), name.c_str());
}

}  // namespace platform
