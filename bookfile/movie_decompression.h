// SPDX-License-Identifier: MIT
// The three ways a Flash movie is stored, read back to the movie's
// uncompressed body (everything after the 8-byte header: the frame size,
// rate and count, then the tags). Internal to bookfile/movie_bridge.cc and
// its tests.
//
//   "FWS" version length  body                       (length = 8 + body)
//   "CWS" version length  zlib stream of the body
//   "ZWS" version length  compressed size (4 bytes), LZMA properties (5
//                         bytes), raw LZMA data of the body
//
// All numbers are little-endian. Stateless; thread-safe.
#ifndef VELLUM_BOOKFILE_MOVIE_DECOMPRESSION_H_
#define VELLUM_BOOKFILE_MOVIE_DECOMPRESSION_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace bookfile {

struct MovieBody {
  uint8_t version = 0;
  std::string body;  // exactly the header's length less 8 bytes
};

// False, with `*error` set, for an unknown signature, a length below the
// header's own size or above `max_length`, damaged compressed data, a body
// shorter than the header's length says, or zlib data that goes on past it.
// (LZMA data may end with an end marker or without one, so what follows the
// declared length there is not read.)
bool ReadMovieBody(std::string_view movie, uint32_t max_length, MovieBody* out,
                   std::string* error);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_MOVIE_DECOMPRESSION_H_
