// SPDX-License-Identifier: MIT
#include "bookfile/movie_bridge.h"

#include <cstddef>

#include "bookfile/movie_decompression.h"

namespace bookfile {
namespace {

// Tag codes of the SWF format. Only End, DoAction and FileAttributes have their own meaning below;
// the others only feed IsFileTag.
constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagSetBackgroundColor = 9;
constexpr uint16_t kTagDoAction = 12;
constexpr uint16_t kTagProtect = 24;
constexpr uint16_t kTagProductInfo = 41;
constexpr uint16_t kTagEnableDebugger = 58;
constexpr uint16_t kTagDebugId = 63;
constexpr uint16_t kTagEnableDebugger2 = 64;
constexpr uint16_t kTagScriptLimits = 65;
constexpr uint16_t kTagFileAttributes = 69;
constexpr uint16_t kTagMetadata = 77;
constexpr uint16_t kTagEnableTelemetry = 93;
// The bit in FileAttributes' first byte that marks a movie for the ActionScript 3 machine.
constexpr uint8_t kActionScript3Flag = 0x08;

// Tags about the file as a whole, which lead the first frame; the bridge goes
// after them, in front of the first tag that builds the frame.
bool IsFileTag(uint16_t code) {
  switch (code) {
    case kTagSetBackgroundColor:
    case kTagProtect:
    case kTagProductInfo:
    case kTagEnableDebugger:
    case kTagDebugId:
    case kTagEnableDebugger2:
    case kTagScriptLimits:
    case kTagFileAttributes:
    case kTagMetadata:
    case kTagEnableTelemetry:
      return true;
    default:
      return false;
  }
}

// Reads `count` bytes, low byte first (at most 4, or bits are lost); the caller ensures they lie
// inside `bytes`. Bytes 0x3F 0x03 give 0x033F.
uint32_t LittleEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

void AppendLittleEndian(std::string* out, uint32_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

struct TagWalk {
  size_t insert_at = 0;  // offset in the body where the bridge goes
  bool actionscript3 = false;
};

// Walks the body's tags from the frame header on: every tag must lie inside
// the body. Tags end with the End tag or with the body; bytes after an End
// tag are left as they are.
bool WalkTags(std::string_view body, TagWalk* walk, std::string* error) {
  if (body.empty()) {
    *error = "the movie has no frame size";
    return false;
  }
  // The frame size RECT starts with a 5-bit field width followed by four fields. A first byte of
  // 0x78 gives 15-bit fields, 5 + 60 = 65 bits, which take 9 bytes; with the frame rate and count,
  // tags start at offset 13.
  const size_t rect_bits = 5 + 4 * (static_cast<uint8_t>(body[0]) >> 3);
  size_t at = (rect_bits + 7) / 8 + 4;  // frame size, rate and count
  if (at > body.size()) {
    *error = "the movie ends inside its frame header";
    return false;
  }
  bool leading = true;
  while (at < body.size()) {
    if (body.size() - at < 2) {
      *error = "the movie ends inside a tag header at offset " + std::to_string(at + 8);
      return false;
    }
    const uint16_t code_and_length = static_cast<uint16_t>(LittleEndian(body, at, 2));
    // The upper 10 bits are the tag code and the lower 6 are the length; a length of 0x3f means a
    // 32-bit length follows. For 0x033F that is code 12 with a long header.
    const uint16_t code = code_and_length >> 6;
    size_t length = code_and_length & 0x3f;
    size_t header = 2;
    if (length == 0x3f) {
      if (body.size() - at < 6) {
        *error = "the movie ends inside a tag header at offset " + std::to_string(at + 8);
        return false;
      }
      length = LittleEndian(body, at + 2, 4);
      header = 6;
    }
    // Written as a subtraction: the checks above guarantee at + header <= size, and adding a
    // 32-bit length to `at` could wrap.
    if (length > body.size() - at - header) {
      *error = "tag " + std::to_string(code) + " at offset " + std::to_string(at + 8) +
               " runs past the end of the movie";
      return false;
    }
    // The first tag that is not a file tag fixes the insert point. File tags that come later stay
    // after the bridge, as the "background after a first frame's definition" case shows.
    if (leading && !IsFileTag(code)) {
      walk->insert_at = at;
      leading = false;
    }
    // Any FileAttributes tag with the flag set marks the movie, not only one that leads the frame.
    if (code == kTagFileAttributes && length > 0 &&
        (static_cast<uint8_t>(body[at + header]) & kActionScript3Flag)) {
      walk->actionscript3 = true;
    }
    at += header + length;
    // The End tag is inside the walk, so when the first non-file tag is End the bridge goes in
    // front of it. Bytes after End are copied by AddMovieBridge along with the rest of the body.
    if (code == kTagEnd) break;
  }
  // Reached only when every tag was a file tag and there was no End tag; the bridge then goes
  // after the last tag.
  if (leading) walk->insert_at = at;
  return true;
}

}  // namespace

bool IsMovie(std::string_view bytes) {
  // substr(0, 3) on fewer than 3 bytes returns them all, so a short input simply fails the
  // comparison.
  const std::string_view signature = bytes.substr(0, 3);
  return signature == "FWS" || signature == "CWS" || signature == "ZWS";
}

bool AddMovieBridge(std::string_view movie, ServedMovie* served, std::string* error) {
  MovieBody read;
  // read.body is the uncompressed body after the 8-byte header, whichever of the three forms was
  // given; the limit is applied to the declared length before decompressing.
  if (!ReadMovieBody(movie, kMaxMovieLength, &read, error)) return false;
  TagWalk walk;
  if (!WalkTags(read.body, &walk, error)) return false;
  // An ActionScript 3 movie is served as given, still compressed if it was.
  if (walk.actionscript3) {
    served->bytes.assign(movie);
    served->bridged = false;
    return true;
  }
  const std::string_view actions = MovieBridgeActions();
  std::string tag;
  // The long header is always written, so the tag's layout does not depend on the size of the
  // action block.
  AppendLittleEndian(&tag, kTagDoAction << 6 | 0x3f, 2);
  AppendLittleEndian(&tag, static_cast<uint32_t>(actions.size()), 4);
  tag.append(actions);

  // 8 covers the signature, the version byte and the 32-bit length field.
  const size_t length = 8 + read.body.size() + tag.size();
  if (length > kMaxMovieLength) {
    *error = "the movie would grow past the " + std::to_string(kMaxMovieLength >> 20) +
             " MiB a movie may have";
    return false;
  }
  std::string& out = served->bytes;
  out.clear();
  out.reserve(length);
  // The whole body is written out, so the result is always the uncompressed form. The version byte
  // is copied from the input.
  out.append("FWS");
  out.push_back(static_cast<char>(read.version));
  AppendLittleEndian(&out, static_cast<uint32_t>(length), 4);
  // The body is split at the walk's insert point: what comes before it, then the bridge tag, then
  // the rest.
  out.append(read.body, 0, walk.insert_at);
  out.append(tag);
  out.append(read.body, walk.insert_at);
  served->bridged = true;
  return true;
}

}  // namespace bookfile
