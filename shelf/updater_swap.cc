// SPDX-License-Identifier: MIT
#include "shelf/updater_swap.h"

#include "common/instance_blocks.h"
#include "platform/file_system.h"
#include "platform/file_version.h"
#include "platform/single_instance_block.h"

namespace shelf {
namespace {

using platform::PathKind;

bool IsFile(const std::string& path) { return platform::GetPathKind(path) == PathKind::kFile; }

// Copies `from` over `to` (replacing it in one step) and then deletes `from`.
void Install(const std::string& from, const std::string& to) {
  auto bytes = platform::ReadWholeFile(from);
  if (bytes && platform::WriteFileAtomically(to, *bytes)) platform::RemoveFile(from);
}

}  // namespace

bool InstallStagedUpdater(const std::string& install_directory) {
  // A running updater has the library loaded; renaming it under a running
  // program is possible here, so its instance block is what tells.
  if (platform::SingleInstanceBlock::Exists(common::kUpdaterBlockName)) return true;

  const std::string current = install_directory + kUpdaterLibrary;
  const std::string probe = install_directory + kUpdaterProbe;
  const std::string staged = install_directory + "Updater/" + kUpdaterLibrary;

  if (IsFile(current)) {
    if (!platform::RenamePath(current, probe)) return true;
    if (!platform::RenamePath(probe, current)) return true;
  }
  if (!IsFile(staged)) return !IsFile(current);
  if (!IsFile(current)) {
    // Nothing installed to compare with: the staged copy is the updater.
    Install(staged, current);
    return !IsFile(current);
  }
  auto installed_version = platform::ReadFileVersion(current);
  auto staged_version = platform::ReadFileVersion(staged);
  if (!installed_version || !staged_version) return false;
  if (staged_version->Number() > installed_version->Number())
    Install(staged, current);
  else
    platform::RemoveFile(staged);
  return false;
}

}  // namespace shelf
