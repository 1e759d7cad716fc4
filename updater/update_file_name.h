// SPDX-License-Identifier: MIT
// Which listed file names the updater writes: only names that stay inside the
// program directory. Thread-safe.
#ifndef VELLUM_UPDATER_UPDATE_FILE_NAME_H_
#define VELLUM_UPDATER_UPDATE_FILE_NAME_H_

#include <string>
#include <string_view>

namespace updater {

// Empty when `name` (as listed, "\\" or "/" separated) names a file below
// the program directory; otherwise why it does not: empty, absolute, a drive
// or stream name (any ":"), a "." or ".." part, an empty part, a control
// character, or a part that is one of the updater's own working names.
std::string UnsafeFileNameReason(std::string_view name);

// The listed name with native separators.
std::string NativeFileName(std::string_view name);

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_FILE_NAME_H_
