// SPDX-License-Identifier: MIT
#include "platform/path_rules.h"

namespace platform {

// The POSIX file systems this back-end serves keep and compare names exactly.
bool PathsIgnoreCase() { return false; }

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace platform
