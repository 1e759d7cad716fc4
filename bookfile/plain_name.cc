// SPDX-License-Identifier: MIT
#include "bookfile/plain_name.h"

namespace bookfile {

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPlainNameLength) return false;
  if (name == "." || name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    // ":" would name a drive or an alternate stream on some systems.
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace bookfile
