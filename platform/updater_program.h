// SPDX-License-Identifier: MIT
// Running one of the updater's entry points ("BeginToCheckNewVersion",
// "UpdateNow") the way the system runs it: on Windows the rundll32 host
// calls the export of "KesUpdate.dll" in the install directory with the
// parameter text "\"<dir>KesUpdate.dll\", <entry> <argument>"; the POSIX
// back-end starts the updater program "KesUpdate" of the install directory
// with the entry and the argument as its two arguments. Either way the
// updater runs on its own, started from an argument list without a shell,
// and only when its file exists. Thread-safe.
#ifndef VELLUM_PLATFORM_UPDATER_PROGRAM_H_
#define VELLUM_PLATFORM_UPDATER_PROGRAM_H_

#include <string>
#include <string_view>

namespace platform {

// The updater's file in the install directory.
std::string UpdaterProgramPath(const std::string& install_directory);

// Starts `entry` with `argument`; the caller does not wait. False (with a
// reason in *error when given) when the updater is missing or could not be
// started. REQUIRES: `install_directory` ends with the separator.
bool StartUpdaterEntry(const std::string& install_directory, std::string_view entry,
                       std::string_view argument, std::string* error = nullptr);

}  // namespace platform

#endif  // VELLUM_PLATFORM_UPDATER_PROGRAM_H_
