// SPDX-License-Identifier: MIT
#include "reader/install_file.h"

#include "cmdserver/served_file.h"
#include "common/app_paths.h"
#include "platform/file_system.h"
#include "platform/roots.h"

namespace reader {
namespace {

// `path` is compared as given, and only `folder` is made canonical here. A folder that does not
// resolve holds nothing. The separator added to the prefix keeps "/srv/data2/x" from counting as
// below "/srv/data".
bool IsBelow(const std::string& path, const std::string& folder) {
  std::optional<std::string> real = platform::RealPath(folder);
  if (!real) return false;
  std::string prefix = *real;
  if (prefix.back() != platform::kPathSeparator) prefix.push_back(platform::kPathSeparator);
  return path == *real || path.starts_with(prefix);
}

}  // namespace

std::optional<std::string> ServableInstallFile(const std::string& install_directory,
                                               std::string_view name) {
  // Names that leave the install folder are already turned away by the resolver. Folders and
  // missing paths fail the regular-file check.
  std::optional<std::string> file = cmdserver::ResolveServedFile(install_directory, name);
  if (!file || platform::GetPathKind(*file) != platform::PathKind::kFile) return std::nullopt;
  // The install folder may contain any of these folders, so a resolvable file is still refused
  // when it lies inside one of them.
  for (const std::string& folder :
       {common::DataFolder(), common::BookFolder(), common::UserDataFolder(),
        platform::UserConfigDirectory(), platform::UserRuntimeDirectory(),
        platform::SystemLogDirectory()}) {
    if (IsBelow(*file, folder)) return std::nullopt;
  }
  return file;
}

}  // namespace reader
