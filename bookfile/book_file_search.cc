// SPDX-License-Identifier: MIT
#include "bookfile/book_file_search.h"

#include <algorithm>

#include "bookfile/ascii_text.h"
#include "common/file_routines.h"
#include "platform/file_system.h"

namespace bookfile {

// Only the last seven bytes are compared, ignoring case, so "e.VELLUM" matches and "e.vellum.part"
// does not.
bool HasBookFileExtension(std::string_view name) {
  constexpr std::string_view kExtension = ".vellum";
  return name.size() >= kExtension.size() &&
         EqualsIgnoreCase(name.substr(name.size() - kExtension.size()), kExtension);
}

void FindBookFiles(const std::string& folder, std::vector<std::string>* found) {
  auto entries = platform::ListFolder(folder);
  if (!entries) return;
  // Sorting by name fixes the byte order within a folder, so results do not depend on the listing
  // order.
  std::sort(entries->begin(), entries->end(),
            [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
              return a.name < b.name;
            });
  // Sub-folders are held back so that every file of this folder is appended before any file found
  // deeper.
  std::vector<std::string> sub_folders;
  for (const platform::FolderEntry& e : *entries) {
    std::string path = common::JoinPath(folder, e.name);
    if (e.is_folder) {
      sub_folders.push_back(std::move(path));
    } else if (HasBookFileExtension(e.name) &&
               platform::GetPathKind(path) == platform::PathKind::kFile) {
      found->push_back(std::move(path));
    }
  }
  for (const std::string& sub : sub_folders) FindBookFiles(sub, found);
}

}  // namespace bookfile
