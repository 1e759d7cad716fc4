// SPDX-License-Identifier: MIT
#include "common/app_paths.h"

#include "common/settings.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace common {

std::string InstallDirectory() { return platform::InstallDirectory(); }

std::string DataFolder() { return InstallDirectory() + "Data"; }

std::string ProfileFile() { return InstallDirectory() + "Data/Profile.ini"; }

std::string BookFolder() {
  std::string folder = ReadMachineValue("BookFolder");
  if (folder.size() > 260) folder.resize(260);
  if (folder.empty()) return InstallDirectory() + "VellumFiles";
  return folder;
}

std::string BookFilesFolder() { return BookFolder() + "/BookFiles"; }

std::string UserDataFolder() {
  std::string folder = platform::SystemDataDirectory() + "/Vellum";
  platform::MakeFolder(folder, /*private_mode=*/true);
  return folder;
}

std::string UpdaterFolder() { return InstallDirectory() + "Updater/"; }

std::string ServerLogPath() { return platform::SystemLogDirectory() + "/DEDoduvu.log"; }

AppPaths AppPaths::Resolve() {
  AppPaths paths;
  paths.install_directory = InstallDirectory();
  paths.data_folder = DataFolder();
  paths.profile_file = ProfileFile();
  paths.book_folder = BookFolder();
  paths.book_files_folder = paths.book_folder + "/BookFiles";
  paths.user_data_folder = UserDataFolder();
  paths.updater_folder = UpdaterFolder();
  paths.server_log = ServerLogPath();
  return paths;
}

}  // namespace common
