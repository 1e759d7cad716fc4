// SPDX-License-Identifier: MIT
#include "cmdserver/served_file.h"

#include "cmdserver/text_case.h"
#include "common/file_routines.h"
#include "platform/file_system.h"
#include "platform/path_rules.h"
#include "platform/roots.h"

namespace cmdserver {
namespace {

// ASCII letters only, for spotting a drive prefix such as "C:" or "c:".
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::string> ResolveServedFile(const std::string& folder, std::string_view name) {
  std::string relative(name);
  for (char& c : relative) {
    // Backslashes become separators first, so "a\\..\\b" is checked exactly like "a/../b".
    if (c == '\\') c = '/';
  }
  // Refused before touching the disk: empty names, embedded NULs (which would cut the name short
  // at the system call), absolute names and drive-letter names.
  if (relative.empty() || relative.find('\0') != std::string::npos || relative[0] == '/' ||
      (relative.size() >= 2 && IsAsciiLetter(relative[0]) && relative[1] == ':')) {
    return std::nullopt;
  }
  // Visits every '/'-separated segment, the last one too because of <=; empty segments from "//"
  // pass. "sub/../x" yields "sub", then "..", and is refused.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  for (char& c : relative) {
    if (c == '/') c = platform::kPathSeparator;
  }

  // Both paths are made canonical so links are followed before comparing; a missing target makes
  // RealPath fail and the name is refused.
  std::optional<std::string> root = platform::RealPath(folder);
  std::optional<std::string> target =
      platform::RealPath(folder + platform::kPathSeparator + relative);
  if (!root || !target) return std::nullopt;
  std::string prefix = *root;
  // The trailing separator stops "/srv/root" from matching "/srv/rootx/a", and refuses the folder
  // itself (name "."), whose canonical path is shorter than the prefix.
  if (prefix.back() != platform::kPathSeparator) prefix.push_back(platform::kPathSeparator);
  if (target->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return target;
}

std::optional<std::string> ResolveProgramFile(const std::string& install_directory,
                                              std::string_view name) {
  std::optional<std::string> file;
  // The first separator of either kind decides between the two allowed shapes of name.
  const size_t end = name.find_first_of("/\\");
  if (end == std::string_view::npos) {
    // The name must be strictly longer than the extension, so ".swf" alone is refused; the ending
    // matches in any letter case.
    const std::string_view extension(kMovieExtension);
    if (name.size() <= extension.size() ||
        !EqualsIgnoringCase(name.substr(name.size() - extension.size()), extension)) {
      return std::nullopt;
    }
    // Directly in the install directory: a link may not lead into a folder.
    file = ResolveServedFile(install_directory, name);
    std::optional<std::string> root = platform::RealPath(install_directory);
    // The last separator must sit right after the root: for root "/i", "/i/a.swf" has it at 2 and
    // passes, while a link resolving to "/i/ui/p.html" does not.
    if (!file || !root || file->rfind(platform::kPathSeparator) != root->size() ||
        file->compare(0, root->size(), *root) != 0) {
      return std::nullopt;
    }
  } else {
    const std::string_view first = name.substr(0, end);
    // The folder name matches without regard to case only where the platform's paths ignore case;
    // "uifake/x" fails either way.
    if (platform::PathsIgnoreCase() ? !EqualsIgnoringCase(first, kPageFolder)
                                    : first != kPageFolder) {
      return std::nullopt;
    }
    // Resolved against the page folder, so ".." or links leaving it are refused even though the
    // target lies inside the install directory.
    file = ResolveServedFile(common::JoinPath(install_directory, kPageFolder),
                             name.substr(end + 1));
  }
  // Folders and other kinds that are not regular files resolve fine above but are refused here.
  if (!file || platform::GetPathKind(*file) != platform::PathKind::kFile) return std::nullopt;
  return file;
}

}  // namespace cmdserver
