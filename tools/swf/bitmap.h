// SPDX-License-Identifier: MIT
// Lossless bitmaps (DefineBitsLossless and DefineBitsLossless2), their
// pixels compressed with zlib: 8-bit palette bitmaps (a page of
// anti-aliased text fits in a few dozen greys and compresses well) and
// 32-bit ones. Bitmaps with transparent pixels are written as
// DefineBitsLossless2, with the colours multiplied by alpha as the format
// stores them.
#ifndef VELLUM_TOOLS_SWF_BITMAP_H_
#define VELLUM_TOOLS_SWF_BITMAP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/swf/geometry.h"

namespace tools::swf {

struct Bitmap {
  int width = 0;
  int height = 0;
  // With a palette (1 to 256 colours), `indexes` holds one byte a pixel, row
  // by row; without one, `colors` holds one colour a pixel.
  std::vector<Color> palette;
  std::vector<uint8_t> indexes;
  std::vector<Color> colors;

  bool HasAlpha() const;
  uint16_t TagCode() const;
  // The tag's body. REQUIRES: the sizes agree and every index is in the palette.
  std::string Payload(uint16_t id) const;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_BITMAP_H_
