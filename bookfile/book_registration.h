// SPDX-License-Identifier: MIT
// Brings one book container into the library: its book record and
// bibliographic data, the store catalogue it belongs to, its cover images, and
// where its file lies. Used by the import, the shelf's "onOpenVellum" command
// and finished downloads.
//
// Thread-safe: each call opens its own container and library connections;
// calls on several threads at once are fine.
#ifndef VELLUM_BOOKFILE_BOOK_REGISTRATION_H_
#define VELLUM_BOOKFILE_BOOK_REGISTRATION_H_

#include <string>
#include <string_view>

#include "bookfile/book_folders.h"

namespace bookfile {

// Opens the container at `path` (relative paths start at the program
// directory) and registers it for all users. True when the container was
// accepted; the library's own failures are not reported (the book then counts
// as registered, and importing it again completes it).
bool RegisterBookFile(const BookFolders& folders, std::string_view path);

// The location recorded for a container opened at `path`: relative to the
// program directory when it lies inside it, else the whole path. Where the
// file system ignores case, both are compared and recorded in lower case;
// elsewhere the case is kept, since another case names another file.
std::string RecordedLocation(std::string_view path, std::string_view program_directory);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_REGISTRATION_H_
