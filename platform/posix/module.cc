// SPDX-License-Identifier: MIT
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform {
namespace {

int FirstObject(struct dl_phdr_info* info, size_t, void* data) {
  *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
  return 1;  // the first object is the program itself
}

}  // namespace

std::string ModulePath() {
  Dl_info info{};
  ElfW(Addr) program_base = 0;
  dl_iterate_phdr(FirstObject, &program_base);
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname &&
      reinterpret_cast<ElfW(Addr)>(info.dli_fbase) != program_base) {
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return resolved;
  }
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string ModuleName() {
  std::string path = ModulePath();
  std::string name = path.substr(path.rfind('/') + 1);
  // Up to the first dot, so that "KesUpdate.so.1" is "KesUpdate" too.
  return name.substr(0, name.find('.'));
}

}  // namespace platform
