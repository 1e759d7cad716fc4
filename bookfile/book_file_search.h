// SPDX-License-Identifier: MIT
// Finds book containers in a folder tree for the import. Stateless, thread-safe.
#ifndef VELLUM_BOOKFILE_BOOK_FILE_SEARCH_H_
#define VELLUM_BOOKFILE_BOOK_FILE_SEARCH_H_

#include <string>
#include <string_view>
#include <vector>

namespace bookfile {

// True when `name` ends in ".vellum", in any letter case: downloads are saved
// as "<id>.Vellum", and a folder search must find those too.
bool HasBookFileExtension(std::string_view name);

// Appends to `found` every file in `folder` whose name has the book file
// extension, then searches each sub-folder the same way, depth first. Names
// are taken in byte order within a folder. Links to folders are not followed
// (a link can lead back up the tree); a folder that cannot be read adds
// nothing.
void FindBookFiles(const std::string& folder, std::vector<std::string>* found);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_FILE_SEARCH_H_
