// SPDX-License-Identifier: MIT
#include "common/file_routines.h"

#include <algorithm>

#include "platform/roots.h"


namespace common {

PathKind GetPathKind(const std::string& path) {
  PathKind kind = platform::GetPathKind(path);
  if (kind != PathKind::kMissing || path.size() < 2 || path.back() != platform::kPathSeparator)
    return kind;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == platform::kPathSeparator) trimmed.pop_back();
  return platform::GetPathKind(trimmed);
}

bool CreateFolderTree(const std::string& path) {
  // Mostly the folder is there already (every cover image, every library
  // open asks): one look instead of one per level.
  if (platform::GetPathKind(path) == PathKind::kFolder) return true;
  const char sep = platform::kPathSeparator;
  // The root part is never created: "/" of an absolute path, or the server and
  // share of a network path ("//server/share/").
  size_t root = 0;
  if (path.size() >= 2 && path[0] == sep && path[1] == sep) {
    size_t server_end = path.find(sep, 2);
    size_t share_end = server_end == std::string::npos ? std::string::npos
                                                       : path.find(sep, server_end + 1);
    if (share_end == std::string::npos) return true;  // nothing below the share
    root = share_end + 1;
  } else if (!path.empty() && path[0] == sep) {
    root = 1;
  }
  size_t pos = root;
  while (pos < path.size()) {
    size_t end = path.find(sep, pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) {
      std::string prefix = path.substr(0, end);
      if (platform::GetPathKind(prefix) != PathKind::kFolder && !platform::MakeFolder(prefix))
        return false;
    }
    pos = end + 1;
  }
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  const char sep = platform::kPathSeparator;
  std::string joined;
  joined.reserve(folder.size() + name.size() + 1);
  joined.append(folder).push_back(sep);
  joined.append(name);
  std::string out;
  out.reserve(joined.size());
  for (size_t i = 0; i < joined.size(); ++i) {
    // Index 1 may repeat the separator at index 0: a network path's "//".
    if (joined[i] == sep && !out.empty() && out.back() == sep && i != 1) continue;
    out.push_back(joined[i]);
  }
  return out;
}

bool DeleteTree(const std::string& folder, bool remove_self) {
  if (auto entries = platform::ListFolder(folder)) {
    for (const platform::FolderEntry& e : *entries) {
      std::string path = folder + platform::kPathSeparator + e.name;
      if (e.is_folder && !e.is_symlink)
        DeleteTree(path, true);
      else
        platform::RemoveFile(path);
    }
  }
  return remove_self && platform::RemoveEmptyFolder(folder);
}

std::string ToNativeSeparators(std::string_view stored) {
  std::string out(stored);
  std::replace(out.begin(), out.end(), '\\', platform::kPathSeparator);
  return out;
}

std::string ToStoredSeparators(std::string_view native) {
  std::string out(native);
  std::replace(out.begin(), out.end(), platform::kPathSeparator, '\\');
  return out;
}

}  // namespace common
