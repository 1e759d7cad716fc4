// SPDX-License-Identifier: MIT
// What `vellum-pack --list` prints about a container: the header's fields,
// whether FileLength and DataFileChecksum agree with the file, and the file
// list. Opens the container as the reader does, so nothing is written.
#ifndef VELLUM_TOOLS_CONTAINER_LISTING_H_
#define VELLUM_TOOLS_CONTAINER_LISTING_H_

#include <ostream>
#include <string>

namespace tools {

// Prints the listing of the container at `path` (relative to the current
// folder) to `out`. False with `*error` set when the container is rejected.
bool ListContainer(const std::string& path, std::ostream& out, std::string* error);

}  // namespace tools

#endif  // VELLUM_TOOLS_CONTAINER_LISTING_H_
