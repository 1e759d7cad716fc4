// SPDX-License-Identifier: MIT
// The updater's files and how its entry points ("BeginToCheckNewVersion",
// "UpdateNow") are run: the updater is the library "KesUpdate.dll" in the
// install directory (the same name on every system; here an ELF shared
// object), run by the suite's library host "VelRunDll" of the install
// directory (our counterpart of rundll32, updater/run_dll.cc) with rundll32's
// parameter text "\"<dir>KesUpdate.dll\", <entry> <argument>". The updater
// runs on its own, started from an argument list without a shell, and only
// when its files exist. Thread-safe.
#ifndef VELLUM_PLATFORM_UPDATER_PROGRAM_H_
#define VELLUM_PLATFORM_UPDATER_PROGRAM_H_

#include <string>
#include <string_view>

namespace platform {

// The updater library's file name, in the install directory and, staged, in
// its "Updater" folder.
inline constexpr char kUpdaterLibraryName[] = "KesUpdate.dll";

// The updater library in the install directory.
std::string UpdaterProgramPath(const std::string& install_directory);
// The program that loads a library and calls one of its entry points.
std::string LibraryHostPath(const std::string& install_directory);
// The shelf program the updater closes and starts again.
std::string ShelfProgramPath(const std::string& install_directory);

// The host's parameter text: "\"<library>\", <entry> <argument>".
std::string LibraryHostParameters(const std::string& library, std::string_view entry,
                                  std::string_view argument);

// Starts `entry` with `argument`; the caller does not wait. False (with a
// reason in *error when given) when the updater is missing or could not be
// started. REQUIRES: `install_directory` ends with the separator.
bool StartUpdaterEntry(const std::string& install_directory, std::string_view entry,
                       std::string_view argument, std::string* error = nullptr);

}  // namespace platform

#endif  // VELLUM_PLATFORM_UPDATER_PROGRAM_H_
