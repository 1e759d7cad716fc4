// SPDX-License-Identifier: MIT
// How the file system compares and roots path names. Stateless, thread-safe.
#ifndef VELLUM_PLATFORM_PATH_RULES_H_
#define VELLUM_PLATFORM_PATH_RULES_H_

#include <string_view>

namespace platform {

// True when the file system treats names that differ only in letter case as
// the same file; callers then compare and record paths without regard to case.
bool PathsIgnoreCase();

// True when `path` does not depend on the current folder: it starts at a root
// (or a drive, on systems that have drives).
bool IsAbsolutePath(std::string_view path);

}  // namespace platform

#endif  // VELLUM_PLATFORM_PATH_RULES_H_
