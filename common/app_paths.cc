// SPDX-License-Identifier: MIT
#include "common/app_paths.h"

#include "common/file_routines.h"
#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace common {

std::string InstallDirectory() { return platform::InstallDirectory(); }

std::string DataFolder() { return InstallDirectory() + "Data"; }

std::string ProfileFile() { return JoinPath(DataFolder(), "Profile.ini"); }

std::string BookFolder() {
  // A stored value longer than 260 characters is cut to 260 before use; an empty or absent value
  // falls back to the folder under the install directory.
  std::string folder = ReadMachineValue("BookFolder");
  if (folder.size() > 260) folder.resize(260);
  if (folder.empty()) return InstallDirectory() + "VellumFiles";
  return folder;
}

std::string UserDataFolder() {
  std::string folder = JoinPath(platform::SystemDataDirectory(), "Vellum");
  // Runs on every call, and the path is returned whatever MakeFolder reports; the test expects
  // mode 0700 on the result.
  platform::MakeFolder(folder, /*private_mode=*/true);
  return folder;
}

std::string UpdaterFolder() {
  // JoinPath leaves no trailing separator, so one is appended to keep this folder ending with it.
  return JoinPath(InstallDirectory(), "Updater") + platform::kPathSeparator;
}

std::string ServerLogPath() { return JoinPath(platform::SystemLogDirectory(), "DEDoduvu.log"); }

}  // namespace common
