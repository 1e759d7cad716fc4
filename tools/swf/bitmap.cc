// SPDX-License-Identifier: MIT
#include "tools/swf/bitmap.h"

#include "tools/swf/swf_bytes.h"
#include "tools/swf/tag_codes.h"
#include "tools/swf/zlib_compress.h"

namespace tools::swf {
namespace {

// Integer division rounds down. Colour 200 at alpha 128 gives 200·128/255 = 100.
Color Premultiplied(Color c) {
  return {static_cast<uint8_t>(c.r * c.a / 255), static_cast<uint8_t>(c.g * c.a / 255),
          static_cast<uint8_t>(c.b * c.a / 255), c.a};
}

}  // namespace

// Checks the palette when there is one, otherwise every pixel. Any alpha below 255 selects
// DefineBitsLossless2. An empty bitmap counts as opaque.
bool Bitmap::HasAlpha() const {
  for (const Color& c : palette.empty() ? colors : palette) {
    if (c.a != 255) return true;
  }
  return false;
}

uint16_t Bitmap::TagCode() const {
  return HasAlpha() ? tag::kDefineBitsLossless2 : tag::kDefineBitsLossless;
}

std::string Bitmap::Payload(uint16_t id) const {
  const bool alpha = HasAlpha();
  SwfBytes b;
  b.U16(id);
  std::string pixels;
  if (!palette.empty()) {
    // Format 3 is an 8-bit palette. The table size is stored minus one, so 256 colours are written
    // as 255.
    b.U8(3).U16(width).U16(height).U8(static_cast<uint32_t>(palette.size() - 1));
    for (const Color& c : palette) {
      if (alpha) {
        const Color p = Premultiplied(c);
        pixels += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
                   static_cast<char>(p.a)};
      } else {
        pixels += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      }
    }
    // Rows of indexes are padded to whole 32-bit words.
    const int stride = (width + 3) & ~3;
    for (int y = 0; y < height; ++y) {
      pixels.append(reinterpret_cast<const char*>(indexes.data()) + static_cast<size_t>(y) * width,
                    width);
      pixels.append(stride - width, '\0');
    }
  } else {
    // Format 5 is 32-bit colour and has no colour table.
    b.U8(5).U16(width).U16(height);
    pixels.reserve(colors.size() * 4);
    for (const Color& c : colors) {
      // 32 bits a pixel: alpha (or a zero byte without alpha), red, green, blue.
      const Color p = alpha ? Premultiplied(c) : c;
      pixels += {static_cast<char>(alpha ? p.a : 0), static_cast<char>(p.r),
                 static_cast<char>(p.g), static_cast<char>(p.b)};
    }
  }
  // The colour table and the pixel rows are compressed together as one zlib stream after the
  // uncompressed header.
  b.Raw(ZlibCompress(pixels));
  return b.Take();
}

}  // namespace tools::swf
