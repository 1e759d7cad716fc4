// SPDX-License-Identifier: MIT
// The small file-system routines the rest of the suite uses, with the rules
// each caller relies on. Stateless and thread-safe.
#ifndef VELLUM_COMMON_FILE_ROUTINES_H_
#define VELLUM_COMMON_FILE_ROUTINES_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace common {

using platform::PathKind;

// 0 missing, 1 file, 2 folder. A path written with a trailing separator is
// looked up without it; the root "/" is a folder.
PathKind GetPathKind(const std::string& path);

// Creates every missing folder of `path`, parents first. The root ("/", or
// "//server/share/" for a network path) is never created. Stops at the first
// folder it cannot create (folders made before stay). True when every folder
// exists afterwards.
bool CreateFolderTree(const std::string& path);

// `folder` + separator + `name`, with every doubled separator collapsed except
// a pair that begins the text (a network path).
std::string JoinPath(std::string_view folder, std::string_view name);

// Deletes the files and folders inside `folder`, never following symbolic
// links (a link is removed, not what it points to); files that cannot be
// deleted are left. With `remove_self` the folder itself is removed last, and
// the result is that removal's success; without it the result is false.
bool DeleteTree(const std::string& folder, bool remove_self);

// Stored paths in container file lists, update lists and recorded locations
// use "\\"; these convert at the file-system edge.
std::string ToNativeSeparators(std::string_view stored);
std::string ToStoredSeparators(std::string_view native);

}  // namespace common

#endif  // VELLUM_COMMON_FILE_ROUTINES_H_
