// SPDX-License-Identifier: MIT
// The SWF format's shared records: colours, rectangles, transformation
// matrices and colour transforms. Lengths are in pixels here and written in
// twips (1/20 pixel), the format's unit.
#ifndef VELLUM_TOOLS_SWF_GEOMETRY_H_
#define VELLUM_TOOLS_SWF_GEOMETRY_H_

#include <cstdint>

#include "tools/swf/swf_bytes.h"

namespace tools::swf {

// Pixels to twips, rounded.
int32_t Twips(double pixels);

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  // 0xRRGGBB, opaque.
  static Color Rgb(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb), 255};
  }
  Color WithAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
  void WriteRgb(SwfBytes* out) const { out->U8(r).U8(g).U8(b); }
  void WriteRgba(SwfBytes* out) const { out->U8(r).U8(g).U8(b).U8(a); }
};

// In pixels.
struct Rect {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  static Rect Sized(double width, double height) { return {0, width, 0, height}; }
  void Write(SwfBytes* out) const;
};

// x' = scale_x * x + rotate_skew1 * y + translate_x, and
// y' = rotate_skew0 * x + scale_y * y + translate_y (translation in pixels).
struct Matrix {
  double scale_x = 1, scale_y = 1;
  double rotate_skew0 = 0, rotate_skew1 = 0;
  double translate_x = 0, translate_y = 0;

  static Matrix Translate(double x, double y) { return {1, 1, 0, 0, x, y}; }
  static Matrix Scale(double sx, double sy, double x = 0, double y = 0) {
    return {sx, sy, 0, 0, x, y};
  }
  void Write(SwfBytes* out) const;
};

// Multiplies, then adds (add terms in 0..255 units), with alpha.
struct ColorTransform {
  double multiply[4] = {1, 1, 1, 1};  // r, g, b, a
  int add[4] = {0, 0, 0, 0};
  void WriteWithAlpha(SwfBytes* out) const;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_GEOMETRY_H_
