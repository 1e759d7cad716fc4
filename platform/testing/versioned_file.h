// SPDX-License-Identifier: MIT
// Stand-ins for program files in tests: the smallest ELF file that carries a
// version note (platform/file_version.h), followed by `payload` so that tests
// can tell two files of one version apart.
#ifndef VELLUM_PLATFORM_TESTING_VERSIONED_FILE_H_
#define VELLUM_PLATFORM_TESTING_VERSIONED_FILE_H_

#include <string>
#include <string_view>

#include "platform/file_version.h"

namespace platform::testing {

std::string VersionedFileBytes(const FileVersion& version, std::string_view payload = {});

}  // namespace platform::testing

#endif  // VELLUM_PLATFORM_TESTING_VERSIONED_FILE_H_
