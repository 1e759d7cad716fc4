// SPDX-License-Identifier: MIT
#include "platform/updater_program.h"

#include "platform/file_system.h"
#include "platform/process.h"

namespace platform {

std::string UpdaterProgramPath(const std::string& install_directory) {
  return install_directory + "KesUpdate";
}

bool StartUpdaterEntry(const std::string& install_directory, std::string_view entry,
                       std::string_view argument, std::string* error) {
  std::string program = UpdaterProgramPath(install_directory);
  if (GetPathKind(program) != PathKind::kFile) {
    if (error) *error = "no updater at " + program;
    return false;
  }
  return StartDetachedProcess({program, std::string(entry), std::string(argument)}, error);
}

}  // namespace platform
