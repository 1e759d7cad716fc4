// SPDX-License-Identifier: MIT
// Brings one book container into the library: its book record and
// bibliographic data, the store catalogue it belongs to, its cover images, and
// where its file lies. Used by the shelf's "onOpenVellum" command and finished
// downloads; an import run registers its many files through one BookRegistrar
// (book_registrar.h) instead.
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
// directory) and registers it for all users, committed before it returns.
// True when the book is in the library; false when the container was
// rejected, names no catalogue at all, or the library failed (then nothing of
// the book was written, its covers aside).
bool RegisterBookFile(const BookFolders& folders, std::string_view path);

// The location recorded for a container opened at `path`: relative to the
// program directory when it lies inside it, else the whole path. Where the
// file system ignores case, both are compared and recorded in lower case;
// elsewhere the case is kept, since another case names another file.
std::string RecordedLocation(std::string_view path, std::string_view program_directory);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_REGISTRATION_H_
