// SPDX-License-Identifier: MIT
// Feeds any bytes to the movie bridge. Checks: an accepted movie comes back
// either untouched (not bridged) or as an uncompressed movie whose header
// gives its own length and that the bridge accepts again, growing by the
// same bridge tag.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bookfile/movie_bridge.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

uint32_t LengthField(const std::string& movie) {
  return static_cast<uint32_t>(static_cast<uint8_t>(movie[4])) |
         static_cast<uint32_t>(static_cast<uint8_t>(movie[5])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(movie[6])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(movie[7])) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bookfile::ServedMovie served;
  std::string error;
  if (!bookfile::AddMovieBridge(input, &served, &error)) {
    Require(!error.empty());
    return 0;
  }
  Require(bookfile::IsMovie(input));
  if (!served.bridged) {
    Require(served.bytes == input);
    return 0;
  }
  Require(served.bytes.compare(0, 3, "FWS") == 0 && served.bytes[3] == input[3]);
  Require(LengthField(served.bytes) == served.bytes.size());
  Require(served.bytes.size() <= bookfile::kMaxMovieLength);
  bookfile::ServedMovie again;
  if (bookfile::AddMovieBridge(served.bytes, &again, &error)) {
    Require(again.bridged);
    Require(again.bytes.size() == served.bytes.size() + 6 + bookfile::MovieBridgeActions().size());
  } else {
    // Only the size limit may refuse a movie the bridge wrote itself.
    Require(served.bytes.size() + 6 + bookfile::MovieBridgeActions().size() > bookfile::kMaxMovieLength);
  }
  return 0;
}
