// SPDX-License-Identifier: MIT
// Runs the updater's check ("BeginToCheckNewVersion") and its installation
// of a staged update ("UpdateNow") through the system's way of starting the
// updater (platform/updater_program.h), handing it the install directory
// without trailing separators.
// Thread-safe.
#ifndef VELLUM_SHELF_SYSTEM_UPDATER_RUNNER_H_
#define VELLUM_SHELF_SYSTEM_UPDATER_RUNNER_H_

#include <string>

#include "shelf/shelf_services.h"

namespace shelf {

class SystemUpdaterRunner : public UpdaterRunner {
 public:
  bool RunCheck(const std::string& install_directory) override;
  bool RunUpdateNow(const std::string& install_directory) override;
};

// The install directory as the updater's argument: without trailing
// separators, except that the root stays the root.
std::string UpdaterDirectoryArgument(const std::string& install_directory);

}  // namespace shelf

#endif  // VELLUM_SHELF_SYSTEM_UPDATER_RUNNER_H_
