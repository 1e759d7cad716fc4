// SPDX-License-Identifier: MIT
// Where a book's container file lies: the locations the library recorded,
// the BookFiles folder of the book folder, and the default book folder.
// Thread-safe; each call reads the library afresh.
#ifndef VELLUM_BOOKFILE_BOOK_LOCATION_H_
#define VELLUM_BOOKFILE_BOOK_LOCATION_H_

#include <string>
#include <string_view>

#include "bookfile/book_folders.h"

namespace bookfile {

// "<book folder>/BookFiles": the folder of the books' files and downloads.
std::string BookFilesFolder(std::string_view book_folder);

// "<book folder>/BookFiles/<id>.Vellum", where downloads and the store put a
// book's container. Empty when `book_id` is not a plain name: ids arrive in
// requests and headers and must not reach outside that folder.
std::string BookFilePath(std::string_view book_folder, std::string_view book_id);

// The first of these that is an existing file: each recorded location in
// order (a relative one taken from the program directory), the book's file in
// the BookFiles folder, and the same name below the default book folder
// ("VellumFiles" in the program directory). Empty when there is none.
std::string LocateBookFile(const BookFolders& folders, std::string_view book_id);

// Deletes the book's file in the BookFiles folder of the book folder, if it is
// there; no other location is touched. True when a file was deleted.
bool DeleteBookFile(const BookFolders& folders, std::string_view book_id);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_LOCATION_H_
