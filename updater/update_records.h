// SPDX-License-Identifier: MIT
// What the updater keeps between runs, below "Data/Update" in the program
// directory (never in the staging folder, whose whole content is installed):
//
//   accepted-serial   the newest update list's serial accepted, in decimal
//   staged-digests    one line per staged file: SHA-256, TAB, length, TAB,
//                     the listed name; what the file is checked against again
//                     before it is installed
//   install-journal   the install in progress (set_install.h)
//
// and the updater's log, "KesUpdate.log" beside the command server's log.
// Only one updater runs at a time (its instance block), so nothing here locks.
#ifndef VELLUM_UPDATER_UPDATE_RECORDS_H_
#define VELLUM_UPDATER_UPDATE_RECORDS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// `program_directory` has no trailing separator throughout.
std::string UpdateRecordsFolder(const std::string& program_directory);
std::string StagingFolder(const std::string& program_directory);

std::optional<uint64_t> ReadAcceptedSerial(const std::string& program_directory);
bool WriteAcceptedSerial(const std::string& program_directory, uint64_t serial);

struct StagedDigest {
  std::string sha256;
  uint64_t length = 0;
};
// Keyed by the listed name with native separators.
using StagedDigests = std::map<std::string, StagedDigest>;
StagedDigests ReadStagedDigests(const std::string& program_directory);
bool WriteStagedDigests(const std::string& program_directory, const StagedDigests& digests);

// Appends one time-stamped line to the updater's log.
void LogUpdate(std::string_view line);
std::string UpdateLogPath();

}  // namespace updater

#endif  // VELLUM_UPDATER_UPDATE_RECORDS_H_
