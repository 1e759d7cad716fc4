// SPDX-License-Identifier: MIT
#include "shelf/system_updater_runner.h"

#include "platform/roots.h"
#include "platform/updater_program.h"

namespace shelf {

// Separators go only while more than one character is left, so "/opt/vellum//" becomes
// "/opt/vellum" and "/" stays "/" instead of becoming empty.
std::string UpdaterDirectoryArgument(const std::string& install_directory) {
  std::string text = install_directory;
  while (text.size() > 1 && text.back() == platform::kPathSeparator) text.pop_back();
  return text;
}

// Both runs differ only in the entry name; the directory is passed as given for finding the
// updater and trimmed as its argument.
bool SystemUpdaterRunner::RunCheck(const std::string& install_directory) {
  return platform::StartUpdaterEntry(install_directory, "BeginToCheckNewVersion",
                                     UpdaterDirectoryArgument(install_directory));
}

bool SystemUpdaterRunner::RunUpdateNow(const std::string& install_directory) {
  return platform::StartUpdaterEntry(install_directory, "UpdateNow",
                                     UpdaterDirectoryArgument(install_directory));
}

}  // namespace shelf
