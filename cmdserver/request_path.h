// SPDX-License-Identifier: MIT
// The two parts of a request path the servers tell documents apart by.
#ifndef VELLUM_CMDSERVER_REQUEST_PATH_H_
#define VELLUM_CMDSERVER_REQUEST_PATH_H_

#include <string_view>

namespace cmdserver {

struct RequestPath {
  std::string_view segment;  // "0" when the path has none
  std::string_view name;
};

// "/seg/name": the segment between the first "/" and a second one standing
// at position 2 or later; otherwise no segment ("0") and the name is all
// after the first "/". The parts point into `path`.
RequestPath SplitRequestPath(std::string_view path);

}  // namespace cmdserver

#endif  // VELLUM_CMDSERVER_REQUEST_PATH_H_
