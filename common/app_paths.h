// SPDX-License-Identifier: MIT
// The folders and files every part of the suite finds its data through,
// resolved afresh on each call so that a changed registry value or profile
// file takes effect at the next use. Thread-safe.
//
// Paths use the platform's separator. Folder paths have no trailing separator
// except the install directory and the updater folder, which end with one.
#ifndef VELLUM_COMMON_APP_PATHS_H_
#define VELLUM_COMMON_APP_PATHS_H_

#include <string>

namespace common {

struct AppPaths {
  std::string install_directory;  // ends with the separator
  std::string data_folder;        // install directory + "Data"
  std::string profile_file;       // install directory + "Data/Profile.ini"
  std::string book_folder;        // machine value BookFolder, else install directory + "VellumFiles"
  std::string book_files_folder;  // book folder + "/BookFiles"
  std::string user_data_folder;   // system data directory + "/Vellum" (created, mode 0700)
  std::string updater_folder;     // install directory + "Updater/"
  std::string server_log;         // system log directory + "/DEDoduvu.log"

  // Resolves every field now.
  static AppPaths Resolve();
};

std::string InstallDirectory();
std::string DataFolder();
std::string ProfileFile();
std::string BookFolder();
std::string BookFilesFolder();
// Creates the folder (mode 0700) when it is missing.
std::string UserDataFolder();
std::string UpdaterFolder();
std::string ServerLogPath();

}  // namespace common

#endif  // VELLUM_COMMON_APP_PATHS_H_
