// SPDX-License-Identifier: MIT
#include "tools/swf/zlib_compress.h"

#include <zlib.h>

namespace tools::swf {

std::string ZlibCompress(const std::string& data) {
  // compressBound gives the largest possible output, so one compress2 call is enough. length then
  // becomes the real size, which the resize uses.
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    // An empty result signals failure to the caller.
    return {};
  }
  out.resize(length);
  return out;
}

}  // namespace tools::swf
