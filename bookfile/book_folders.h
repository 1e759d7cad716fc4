// SPDX-License-Identifier: MIT
// The two folders the book import works in. A plain value; callers that keep
// a changing book folder (the shelf's command server) build one per call.
#ifndef VELLUM_BOOKFILE_BOOK_FOLDERS_H_
#define VELLUM_BOOKFILE_BOOK_FOLDERS_H_

#include <string>

namespace bookfile {

struct BookFolders {
  // The program directory, ending with the separator: cover images live below
  // it, relative book locations start from it, and its "VellumFiles" folder is
  // the default book folder.
  std::string program_directory;
  // The configured book folder; downloaded and imported containers lie in its
  // "BookFiles" folder.
  std::string book_folder;

  // The install directory and the configured book folder, read now.
  static BookFolders Current();
};

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_FOLDERS_H_
