// SPDX-License-Identifier: MIT
#include "cmdserver/request_path.h"

namespace cmdserver {

RequestPath SplitRequestPath(std::string_view path) {
  size_t first = path.find('/');
  size_t second = first == std::string_view::npos ? first : path.find('/', first + 1);
  // "/12/a.swf" gives segment "12" and name "a.swf"; in "//a" the second slash stands at 1, so the
  // segment is "0" and the name "/a".
  if (second != std::string_view::npos && second >= 2)
    return {path.substr(first + 1, second - first - 1), path.substr(second + 1)};
  return {"0", first == std::string_view::npos ? path : path.substr(first + 1)};
}

}  // namespace cmdserver
