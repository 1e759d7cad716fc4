// SPDX-License-Identifier: MIT
// Which file below the install directory the reader's server may hand out.
// The server serves the program's own files (the movies, the pages); with
// everything of an installation below one folder, that folder also holds the
// machine settings, the library, the books and the user's account files, and
// none of those may leave through a loopback request. Thread-safe.
#ifndef VELLUM_READER_INSTALL_FILE_H_
#define VELLUM_READER_INSTALL_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace reader {

// The canonical path of the regular file `name` below `install_directory`;
// nullopt when the name leaves the folder (see cmdserver::ResolveServedFile),
// names a folder or nothing, or lies in the data folder, the book folder or
// one of the user's folders.
std::optional<std::string> ServableInstallFile(const std::string& install_directory,
                                               std::string_view name);

}  // namespace reader

#endif  // VELLUM_READER_INSTALL_FILE_H_
