// SPDX-License-Identifier: MIT
// The updater library replaces itself through the shelf: a newer copy staged
// in the updater folder is moved into the install directory when the shelf
// starts, while no updater runs.
#ifndef VELLUM_SHELF_UPDATER_SWAP_H_
#define VELLUM_SHELF_UPDATER_SWAP_H_

#include <string>

#include "platform/updater_program.h"

namespace shelf {

inline constexpr const char* kUpdaterLibrary = platform::kUpdaterLibraryName;

// The name the library is briefly renamed to, to prove that it can be replaced.
inline constexpr char kUpdaterProbe[] = "VelUpdateDllA.dll";

// Installs `install_directory`/Updater/KesUpdate.dll over
// `install_directory`/KesUpdate.dll when its version is greater, and deletes
// the staged copy once it is installed or not newer. A staged copy is left
// alone when either file has no version information.
//
// Returns true ("busy") when the installed library cannot be replaced now: an
// updater is running (its instance block exists), the library cannot be
// renamed, or there is no installed library afterwards. Failures of the copy
// and the deletion are not reported. REQUIRES: `install_directory` ends with
// the separator.
bool InstallStagedUpdater(const std::string& install_directory);

}  // namespace shelf

#endif  // VELLUM_SHELF_UPDATER_SWAP_H_
