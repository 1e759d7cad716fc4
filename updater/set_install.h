// SPDX-License-Identifier: MIT
// Installing the staged files as one set, so that the program directory holds
// either the complete previous files or the complete new ones, whatever
// moment the installing process is stopped at.
//
// Each file is first copied beside its target as "<target>.kesupdate-new"
// (checked against its staged digest, flushed), and the target it replaces is
// copied to "<target>.kesupdate-old"; then every new copy is renamed over its
// target. A journal in the updater's records folder names the files and the
// phase ("preparing", "committing", "confirmed"). The replaced files are kept
// until the install is confirmed (the restarted shelf answered its self-test)
// or rolled back; a run that finds a journal left by a stopped one first
// undoes an unconfirmed install, or finishes the clean-up of a confirmed one.
//
// `program_directory` has no trailing separator. One updater runs at a time
// (its instance block); nothing here locks.
#ifndef VELLUM_UPDATER_SET_INSTALL_H_
#define VELLUM_UPDATER_SET_INSTALL_H_

#include <string>
#include <string_view>

namespace updater {

// Names the updater gives its own files beside installed and staged ones.
inline constexpr char kNewCopySuffix[] = ".kesupdate-new";
inline constexpr char kOldCopySuffix[] = ".kesupdate-old";
inline constexpr char kDownloadSuffix[] = ".kesupdate-part";
bool IsInstallWorkingName(std::string_view name);

// The staging folder's record of what was staged, installed with the rest.
inline constexpr char kStateFileName[] = "update.xml";

enum class InstallOutcome {
  kNothing,    // no staged file was newer than its installed copy
  kInstalled,  // the new files are in place; confirm or roll back
  kFailed,     // a file could not be checked, copied or renamed: rolled back
};

// Installs every staged file whose version is greater than the installed
// copy's, or whose installed copy has no version information; deletes the
// other staged files.
InstallOutcome InstallStagedFiles(const std::string& program_directory);
// Keeps the new files: deletes the replaced copies, the installed staged
// files and the journal.
void ConfirmInstall(const std::string& program_directory);
// Puts the replaced files back and removes files the install added; the
// staged files stay staged.
void RollBackInstall(const std::string& program_directory);
// What a stopped run left: an unconfirmed install is rolled back, a
// confirmed one cleaned up. Nothing when there is no journal.
void RecoverInterruptedInstall(const std::string& program_directory);

}  // namespace updater

#endif  // VELLUM_UPDATER_SET_INSTALL_H_
