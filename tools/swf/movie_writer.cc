// SPDX-License-Identifier: MIT
#include "tools/swf/movie_writer.h"

#include <lzma.h>

#include <cmath>

#include "tools/swf/swf_bytes.h"
#include "tools/swf/tag_codes.h"
#include "tools/swf/zlib_compress.h"

namespace tools::swf {
namespace {

// "ZWS" data: the 5 property bytes, then raw LZMA data with an end marker.
bool LzmaCompress(const std::string& data, std::string* properties, std::string* out) {
  // Preset 6 is liblzma's default level. lzma_lzma_preset returns true when it cannot fill in the
  // options.
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) return false;
  // A raw LZMA1 filter ended by LZMA_VLI_UNKNOWN: LZMA1 is the filter whose 5 property bytes are
  // stored ahead of the data.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t props[5];
  if (lzma_properties_encode(&filters[0], props) != LZMA_OK) return false;
  properties->assign(reinterpret_cast<const char*>(props), sizeof props);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return false;
  // The output buffer is sized once, as the input plus half plus 1024 bytes (1000 bytes in give
  // 2524 bytes of room), and is never grown.
  out->assign(data.size() + data.size() / 2 + 1024, '\0');
  stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
  stream.avail_in = data.size();
  stream.next_out = reinterpret_cast<uint8_t*>(out->data());
  stream.avail_out = out->size();
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK) status = lzma_code(&stream, LZMA_FINISH);
  // Trims the buffer to the bytes the encoder actually wrote.
  out->resize(out->size() - stream.avail_out);
  // Frees the encoder on both outcomes, before the status is judged.
  lzma_end(&stream);
  return status == LZMA_STREAM_END;
}

}  // namespace

// FileAttributes is written first and SetBackgroundColor second, before anything else can reach
// root_. Bit 0x01 of the first of its four bytes carries use_network.
MovieWriter::MovieWriter(const MovieHeader& header) : header_(header) {
  root_.Tag(tag::kFileAttributes, SwfBytes().U8(header.use_network ? 0x01 : 0).U8(0).U16(0).Take());
  SwfBytes background;
  header.background.WriteRgb(&background);
  root_.Tag(tag::kSetBackgroundColor, background.Take());
}

uint16_t MovieWriter::NextId() {
  // Ids run 1..65534. Fail only records the error that Finish reports, so the id is still handed
  // out and the caller carries on.
  if (next_id_ == 0xffff) root_.Fail("more than 65534 characters");
  return next_id_++;
}

uint16_t MovieWriter::DefineShape(const Shape& shape) {
  // The id is taken first because the payload carries it.
  const uint16_t id = NextId();
  root_.Tag(tag::kDefineShape3, shape.Payload(id));
  return id;
}

uint16_t MovieWriter::DefineBitmap(const Bitmap& bitmap) {
  const uint16_t id = NextId();
  // A size_t product; with both sides at most 0xffff it cannot overflow. A 640 x 480 bitmap needs
  // 307200 entries.
  const size_t pixels = static_cast<size_t>(bitmap.width) * bitmap.height;
  // Without a palette there must be one colour per pixel. With one, there must be one index per
  // pixel and at most 256 palette entries.
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > 0xffff ||
      bitmap.height > 0xffff ||
      (bitmap.palette.empty() ? bitmap.colors.size() != pixels
                              : bitmap.indexes.size() != pixels || bitmap.palette.size() > 256)) {
    root_.Fail("bitmap " + std::to_string(id) + " has sizes that do not agree");
    // The id is consumed even though no tag is written.
    return id;
  }
  root_.Tag(bitmap.TagCode(), bitmap.Payload(id), true);
  return id;
}

uint16_t MovieWriter::DefineFont(const DeviceFont& font) {
  const uint16_t id = NextId();
  root_.Tag(tag::kDefineFont2, font.Payload(id));
  return id;
}

uint16_t MovieWriter::DefineEditText(const EditText& text) {
  const uint16_t id = NextId();
  root_.Tag(tag::kDefineEditText, text.Payload(id));
  return id;
}

uint16_t MovieWriter::DefineSprite(const Timeline& timeline) {
  const uint16_t id = NextId();
  // The timeline's error is recorded under the sprite's id, but the sprite tag is still written;
  // Finish then fails.
  if (!timeline.error().empty()) root_.Fail("sprite " + std::to_string(id) + ": " + timeline.error());
  SwfBytes b;
  // A sprite body is its id and frame count, its own tags, then its own End tag as a bare 16-bit
  // header.
  b.U16(id).U16(timeline.frame_count()).Raw(timeline.tags()).U16(tag::kEnd);
  root_.Tag(tag::kDefineSprite, b.Take());
  return id;
}

bool MovieWriter::Finish(Compression compression, std::string* out, std::string* error) {
  // The first recorded error wins, and nothing is written to `out`.
  if (!root_.error().empty()) {
    *error = root_.error();
    return false;
  }
  SwfBytes body;
  // Rect::Write turns the pixel frame size into twips.
  Rect::Sized(header_.width, header_.height).Write(&body);
  // The frame rate is 8.8 fixed point: 24 gives 6144, and 29.97 gives lround(7672.32) = 7672.
  body.U16(static_cast<uint32_t>(std::lround(header_.frame_rate * 256)));
  body.U16(root_.frame_count());
  body.Raw(root_.tags()).U16(tag::kEnd);
  const std::string& bytes = body.bytes();
  // The length field counts the 8-byte header plus the uncompressed body, even for compressed
  // files, so it must fit in 32 bits.
  if (bytes.size() + 8 > 0xffffffffu) {
    *error = "the movie is larger than 4 GiB";
    return false;
  }
  const char* signature = compression == Compression::kNone   ? "FWS"
                          : compression == Compression::kZlib ? "CWS"
                                                              : "ZWS";
  SwfBytes header;
  header.Raw(signature).U8(header_.version).U32(static_cast<uint32_t>(bytes.size() + 8));
  *out = header.Take();
  if (compression == Compression::kNone) {
    out->append(bytes);
    return true;
  }
  std::string packed, properties;
  // An empty zlib result is treated as failure. The ternary below picks which backend's test
  // applies.
  if (compression == Compression::kZlib) packed = ZlibCompress(bytes);
  if (compression == Compression::kZlib ? packed.empty()
                                        : !LzmaCompress(bytes, &properties, &packed)) {
    *error = "the movie could not be compressed";
    return false;
  }
  if (compression == Compression::kLzma) {
    // After the 8-byte header, ZWS carries the compressed length, the 5 property bytes, then the
    // data. CWS carries the zlib stream directly.
    out->append(SwfBytes().U32(static_cast<uint32_t>(packed.size())).Take());
    out->append(properties);
  }
  out->append(packed);
  return true;
}

}  // namespace tools::swf
