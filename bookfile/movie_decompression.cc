// SPDX-License-Identifier: MIT
#include "bookfile/movie_decompression.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace bookfile {
namespace {

constexpr size_t kHeaderLength = 8;
// "ZWS": the compressed size and the LZMA properties follow the header.
constexpr size_t kLzmaPropertiesLength = 5;
constexpr size_t kLzmaDataStart = kHeaderLength + 4 + kLzmaPropertiesLength;

uint32_t ReadUint32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Inflates `data` into exactly `body->size()` bytes; more or less is an error.
bool Inflate(std::string_view data, std::string* body, std::string* error) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    *error = "the zlib decompressor could not start";
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(body->data());
  stream.avail_out = static_cast<uInt>(body->size());
  int status = Z_OK;
  while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
  bool ok = false;
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR) {
    *error = "the movie's zlib data is damaged";
  } else if (stream.avail_out > 0) {
    *error = "the movie's zlib data ends before the length its header gives";
  } else if (status != Z_STREAM_END) {
    // The body is full: the stream must end here, with nothing left over.
    unsigned char probe;
    stream.next_out = &probe;
    stream.avail_out = 1;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END && stream.avail_out == 1) {
      ok = true;
    } else if (status == Z_DATA_ERROR) {
      *error = "the movie's zlib data is damaged";
    } else {
      *error = "the movie's zlib data is longer than the length its header gives";
    }
  } else {
    ok = true;
  }
  inflateEnd(&stream);
  return ok;
}

// Decodes raw LZMA data with the 5 property bytes in front of it into exactly
// `body->size()` bytes. The data may or may not carry an end marker.
bool DecodeLzma(std::string_view properties, std::string_view data, std::string* body,
                std::string* error) {
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr,
                             reinterpret_cast<const uint8_t*>(properties.data()),
                             properties.size()) != LZMA_OK) {
    *error = "the movie's LZMA properties are not valid";
    return false;
  }
  std::unique_ptr<lzma_options_lzma, decltype(&free)> options(
      static_cast<lzma_options_lzma*>(filters[0].options), &free);
  // A dictionary larger than the whole body is never used: cap it, so that
  // properties asking for gigabytes do not get them.
  options->dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN,
                                          std::min<size_t>(options->dict_size, body->size()));
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
    *error = "the LZMA decompressor could not start";
    return false;
  }
  stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
  stream.avail_in = data.size();
  stream.next_out = reinterpret_cast<uint8_t*>(body->data());
  stream.avail_out = body->size();
  // All the input is there: decode until the body is full, the data ends or
  // the decoder can make no more progress (LZMA_BUF_ERROR).
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK && stream.avail_out > 0) status = lzma_code(&stream, LZMA_FINISH);
  const bool full = stream.avail_out == 0;
  lzma_end(&stream);
  if (status != LZMA_OK && status != LZMA_STREAM_END) {
    *error = status == LZMA_BUF_ERROR
                 ? "the movie's LZMA data ends before the length its header gives"
                 : "the movie's LZMA data is damaged";
    return false;
  }
  if (!full) {
    *error = "the movie's LZMA data ends before the length its header gives";
    return false;
  }
  return true;
}

}  // namespace

bool ReadMovieBody(std::string_view movie, uint32_t max_length, MovieBody* out,
                   std::string* error) {
  if (movie.size() < kHeaderLength) {
    *error = "the movie is shorter than its 8-byte header";
    return false;
  }
  const std::string_view signature = movie.substr(0, 3);
  if (signature != "FWS" && signature != "CWS" && signature != "ZWS") {
    *error = "the file is not a Flash movie (no FWS, CWS or ZWS signature)";
    return false;
  }
  const uint32_t length = ReadUint32(movie, 4);
  if (length < kHeaderLength) {
    *error = "the movie's header gives a length shorter than the header";
    return false;
  }
  if (length > max_length) {
    *error = "the movie's header declares " + std::to_string(length) +
             " bytes, more than the " + std::to_string(max_length >> 20) +
             " MiB a movie may have";
    return false;
  }
  out->version = static_cast<uint8_t>(movie[3]);
  const size_t body_length = length - kHeaderLength;
  if (signature == "FWS") {
    if (movie.size() < length) {
      *error = "the movie ends before the length its header gives";
      return false;
    }
    out->body.assign(movie.substr(kHeaderLength, body_length));
    return true;
  }
  out->body.assign(body_length, '\0');
  if (signature == "CWS") return Inflate(movie.substr(kHeaderLength), &out->body, error);
  if (movie.size() < kLzmaDataStart) {
    *error = "the movie ends inside its LZMA header";
    return false;
  }
  // The compressed size at offset 8 is not needed: the data runs to the end.
  return DecodeLzma(movie.substr(kHeaderLength + 4, kLzmaPropertiesLength),
                    movie.substr(kLzmaDataStart), &out->body, error);
}

}  // namespace bookfile
