// SPDX-License-Identifier: MIT
#include "platform/threads.h"

#include <dirent.h>

#include <cstring>

namespace platform {

size_t ProcessThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  size_t count = 0;
  // Each thread has one entry under /proc/self/task; . and .. are skipped. Without /proc the count
  // is 0.
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace platform
