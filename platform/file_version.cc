// SPDX-License-Identifier: MIT
#include "platform/file_version.h"

namespace platform {

uint64_t FileVersion::Number() const {
  return ((uint64_t{major} * 100 + minor) * 100 + build) * 100 + revision;
}

std::string FileVersion::Text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) +
         "." + std::to_string(revision);
}

}  // namespace platform
