// SPDX-License-Identifier: MIT
#include "bookfile/book_folders.h"

#include "common/app_paths.h"

namespace bookfile {

// Both values are read at each call, so a changed book folder setting shows up in the next value
// built.
BookFolders BookFolders::Current() {
  return BookFolders{common::InstallDirectory(), common::BookFolder()};
}

}  // namespace bookfile
