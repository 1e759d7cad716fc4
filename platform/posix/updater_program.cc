// SPDX-License-Identifier: MIT
#include "platform/updater_program.h"

#include "platform/file_system.h"
#include "platform/process.h"

namespace platform {

std::string UpdaterProgramPath(const std::string& install_directory) {
  // The directory is joined with no separator, so it must end with a slash.
  return install_directory + kUpdaterLibraryName;
}

std::string LibraryHostPath(const std::string& install_directory) {
  return install_directory + "VelRunDll";
}

std::string ShelfProgramPath(const std::string& install_directory) {
  return install_directory + "VelShelf";
}

std::string LibraryHostParameters(const std::string& library, std::string_view entry,
                                  std::string_view argument) {
  // Library "/a/u", entry "Run" and argument "now" give "/a/u" in double quotes, then ", Run now";
  // only the library path is quoted.
  return "\"" + library + "\", " + std::string(entry) + " " + std::string(argument);
}

bool StartUpdaterEntry(const std::string& install_directory, std::string_view entry,
                       std::string_view argument, std::string* error) {
  std::string library = UpdaterProgramPath(install_directory);
  std::string host = LibraryHostPath(install_directory);
  // The library and its host must both be regular files; the first one missing is named in *error.
  for (const std::string& path : {library, host}) {
    if (GetPathKind(path) != PathKind::kFile) {
      if (error) *error = "no updater at " + path;
      return false;
    }
  }
  return StartDetachedProcess({host, LibraryHostParameters(library, entry, argument)}, error);
}

}  // namespace platform
