// SPDX-License-Identifier: MIT
// A file compiled into the program (see cmake/VellumResources.cmake): its name
// and its bytes, which live as long as the program.
#ifndef VELLUM_CMDSERVER_EMBEDDED_RESOURCE_H_
#define VELLUM_CMDSERVER_EMBEDDED_RESOURCE_H_

#include <span>
#include <string_view>

namespace cmdserver {

struct EmbeddedResource {
  std::string_view name;
  std::string_view bytes;
};

// The resources the command server itself serves (the cross-domain policy).
std::span<const EmbeddedResource> ServerResources();

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_EMBEDDED_RESOURCE_H_
