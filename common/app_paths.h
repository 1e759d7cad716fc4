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

// Ends with the separator.
std::string InstallDirectory();
// Install directory + "Data".
std::string DataFolder();
// Install directory + "Data/Profile.ini".
std::string ProfileFile();
// The machine value BookFolder, else install directory + "VellumFiles". The
// books' files lie in its "BookFiles" folder (bookfile/book_location.h).
std::string BookFolder();
// System data directory + "/Vellum"; created (mode 0700) when it is missing.
std::string UserDataFolder();
// Install directory + "Updater/".
std::string UpdaterFolder();
// System log directory + "/DEDoduvu.log".
std::string ServerLogPath();

}  // namespace common

#endif  // VELLUM_COMMON_APP_PATHS_H_
