// SPDX-License-Identifier: MIT
// zlib at its best compression, for bitmaps and "CWS" movies. Thread-safe.
#ifndef VELLUM_TOOLS_SWF_ZLIB_COMPRESS_H_
#define VELLUM_TOOLS_SWF_ZLIB_COMPRESS_H_

#include <string>

namespace tools::swf {

// A zlib stream of `data`; empty only when zlib fails (out of memory).
std::string ZlibCompress(const std::string& data);

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_ZLIB_COMPRESS_H_
