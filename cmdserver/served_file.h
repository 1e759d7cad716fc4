// SPDX-License-Identifier: MIT
// Which file a request may read. The command server serves files by name
// relative to one folder; a name that is absolute, climbs out with "..", or
// reaches outside the folder through a symbolic link is refused. "\\" counts
// as a separator like "/", as in stored paths. Stateless and thread-safe.
#ifndef VELLUM_CMDSERVER_SERVED_FILE_H_
#define VELLUM_CMDSERVER_SERVED_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace cmdserver {

// The canonical path (links resolved) of the existing file or folder `name`
// below `folder`, or nullopt when the name is refused or nothing is there.
std::optional<std::string> ResolveServedFile(const std::string& folder, std::string_view name);

// The folder below the install directory that holds the programs' own pages.
inline constexpr char kPageFolder[] = "ui";
// What a movie's name ends with.
inline constexpr char kMovieExtension[] = ".swf";

// The one rule for what a program's server hands out by name from its install
// directory (the "/0/" requests): a file of the programs' own pages, anywhere
// below kPageFolder, or a movie (".swf", any case) lying directly in the
// install directory, where the programs' movies ship beside them. Names
// resolve as ResolveServedFile says, and must end at a regular file that stays
// where its name puts it. Nothing else below the install directory (the
// programs, settings, the library, account files, books, downloads, logs) is
// ever served by name, whatever the name or a link inside says.
std::optional<std::string> ResolveProgramFile(const std::string& install_directory,
                                              std::string_view name);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_SERVED_FILE_H_
