// SPDX-License-Identifier: MIT
#include "tools/swf/shape.h"

#include <algorithm>
#include <cstdlib>

#include "tools/swf/swf_bytes.h"

namespace tools::swf {
namespace {

// Each quarter-circle corner is drawn as two quadratic curves of 45° each. A curve's control point
// lies where the end tangents meet, r·tan(22.5°) along the tangent from its start. For r = 10 that
// is about 4.14 px.
constexpr double kCornerControl = 0.41421356;  // tan(22.5°): two curves a quarter circle

// Returns the largest SignedBits among the values. It returns 0 when every value is zero, so
// callers raise the result to their field's minimum.
int BitsFor(std::initializer_list<int32_t> values) {
  int bits = 0;
  for (int32_t v : values) bits = std::max(bits, SwfBytes::SignedBits(v));
  return bits;
}

}  // namespace

// The returned number is the new size of the list, so the first fill gets 1. This keeps 0 free for
// "no fill" in SetStyles.
int Shape::AddSolidFill(Color color) {
  fills_.push_back({Style::Kind::kSolid, color, 0, {}, 0x00});
  return static_cast<int>(fills_.size());
}

int Shape::AddBitmapFill(uint16_t bitmap, const Matrix& matrix, bool smoothed, bool clipped) {
  // Bitmap fills map the bitmap's pixels in twips: scale by 20.
  Matrix m = matrix;
  m.scale_x *= 20;
  m.scale_y *= 20;
  m.rotate_skew0 *= 20;
  m.rotate_skew1 *= 20;
  // Sets 0x01 for clipped and 0x02 for unsmoothed on top of 0x40. Clipped and smoothed gives 0x41;
  // repeating and unsmoothed gives 0x42.
  const uint8_t type = static_cast<uint8_t>(0x40 | (clipped ? 0x01 : 0) | (smoothed ? 0 : 0x02));
  fills_.push_back({Style::Kind::kBitmap, {}, bitmap, m, type});
  return static_cast<int>(fills_.size());
}

int Shape::AddLineStyle(double width, Color color) {
  lines_.push_back({width, color});
  return static_cast<int>(lines_.size());
}

// Payload writes these numbers in fields sized from the count of styles added. A number above that
// count does not fit its field.
Shape& Shape::SetStyles(int fill0, int fill1, int line) {
  Record r{Record::Kind::kStyle};
  r.fill0 = fill0;
  r.fill1 = fill1;
  r.line = line;
  records_.push_back(r);
  return *this;
}

// The first point sets all four bounds. Without has_points_, the zero defaults would pull the
// bounds toward the origin. A shape with no points keeps bounds of zero.
void Shape::Extend(int32_t x, int32_t y) {
  if (!has_points_) {
    min_x_ = max_x_ = x;
    min_y_ = max_y_ = y;
    has_points_ = true;
    return;
  }
  min_x_ = std::min(min_x_, x);
  max_x_ = std::max(max_x_, x);
  min_y_ = std::min(min_y_, y);
  max_y_ = std::max(max_y_, y);
}

// Coordinates become twips once, here. Records keep absolute twips, and Payload turns them into
// deltas from the pen.
Shape& Shape::MoveTo(double x, double y) {
  Record r{Record::Kind::kMove};
  r.x = Twips(x);
  r.y = Twips(y);
  Extend(r.x, r.y);
  records_.push_back(r);
  return *this;
}

Shape& Shape::LineTo(double x, double y) {
  Record r{Record::Kind::kLine};
  r.x = Twips(x);
  r.y = Twips(y);
  Extend(r.x, r.y);
  records_.push_back(r);
  return *this;
}

// The control point also widens the bounds. A quadratic curve stays inside the triangle of its
// points, so the bounds cover the whole curve.
Shape& Shape::CurveTo(double control_x, double control_y, double x, double y) {
  Record r{Record::Kind::kCurve};
  r.cx = Twips(control_x);
  r.cy = Twips(control_y);
  r.x = Twips(x);
  r.y = Twips(y);
  Extend(r.cx, r.cy);
  Extend(r.x, r.y);
  records_.push_back(r);
  return *this;
}

Shape& Shape::Rectangle(double x, double y, double width, double height) {
  // The path ends back at (x, y), which closes the area for a fill.
  return MoveTo(x, y).LineTo(x + width, y).LineTo(x + width, y + height).LineTo(x, y + height).LineTo(x, y);
}

Shape& Shape::RoundedRectangle(double x, double y, double w, double h, double r) {
  // Clamps the radius to half the shorter side. For w = 100, h = 40 and r = 30, r becomes 20 and
  // the short sides have no straight part.
  r = std::min({r, w / 2, h / 2});
  const double c = r * kCornerControl;
  // d is r·cos 45°. Each corner runs from one tangent point to this middle point, then on to the
  // next tangent point.
  const double d = r * 0.70710678;  // the point half way round a corner
  MoveTo(x + r, y).LineTo(x + w - r, y);
  CurveTo(x + w - r + c, y, x + w - r + d, y + r - d).CurveTo(x + w, y + r - c, x + w, y + r);
  LineTo(x + w, y + h - r);
  CurveTo(x + w, y + h - r + c, x + w - r + d, y + h - r + d).CurveTo(x + w - r + c, y + h, x + w - r, y + h);
  LineTo(x + r, y + h);
  CurveTo(x + r - c, y + h, x + r - d, y + h - r + d).CurveTo(x, y + h - r + c, x, y + h - r);
  LineTo(x, y + r);
  CurveTo(x, y + r - c, x + r - d, y + r - d).CurveTo(x + r - c, y, x + r, y);
  return *this;
}

Shape Shape::FilledRect(const Rect& rect, Color color) {
  Shape s;
  // Rect holds x_min, x_max, y_min, y_max, so {20, 120, 20, 80} gives a 100 × 60 rectangle at (20,
  // 20).
  s.Use(s.AddSolidFill(color)).Rectangle(rect.x_min, rect.y_min, rect.x_max - rect.x_min,
                                         rect.y_max - rect.y_min);
  return s;
}

std::string Shape::Payload(uint16_t id) const {
  SwfBytes b;
  b.U16(id);
  double widest = 0;
  for (const Line& l : lines_) widest = std::max(widest, l.width);
  // Widens the bounds by half the widest line so strokes on the edge fit. A 4 px line pads by 2
  // px, which is 40 twips. Rect takes pixels, hence the division by 20.
  const int32_t pad = Twips(widest / 2);
  Rect bounds{(min_x_ - pad) / 20.0, (max_x_ + pad) / 20.0, (min_y_ - pad) / 20.0,
              (max_y_ + pad) / 20.0};
  bounds.Write(&b);

  // Counts below 255 take one byte. Larger counts are written as 0xff followed by a 16-bit count.
  auto count = [&b](size_t n) {
    if (n < 0xff) {
      b.U8(static_cast<uint32_t>(n));
    } else {
      b.U8(0xff).U16(static_cast<uint32_t>(n));
    }
  };
  count(fills_.size());
  for (const Style& s : fills_) {
    b.U8(s.fill_type);
    if (s.kind == Style::Kind::kSolid) {
      s.color.WriteRgba(&b);
    } else {
      b.U16(s.bitmap);
      s.matrix.Write(&b);
    }
  }
  count(lines_.size());
  for (const Line& l : lines_) {
    b.U16(static_cast<uint32_t>(Twips(l.width)));
    l.color.WriteRgba(&b);
  }
  // Each style index field is as wide as the count needs. Three fills give 2 bits; no fills gives
  // 0 bits, and the field is empty.
  const int fill_bits = SwfBytes::UnsignedBits(static_cast<uint32_t>(fills_.size()));
  const int line_bits = SwfBytes::UnsignedBits(static_cast<uint32_t>(lines_.size()));
  b.Ub(fill_bits, 4).Ub(line_bits, 4);

  // The pen starts at the origin. Edge and curve records store deltas from it, so it must follow
  // every record that moves it.
  int32_t x = 0, y = 0;
  for (const Record& r : records_) {
    switch (r.kind) {
      case Record::Kind::kStyle:
        // A style change record: fill0, fill1 and line set.
        b.Ub(0, 1).Ub(0, 1).Ub(1, 1).Ub(1, 1).Ub(1, 1).Ub(0, 1);
        b.Ub(r.fill0, fill_bits).Ub(r.fill1, fill_bits).Ub(r.line, line_bits);
        break;
      case Record::Kind::kMove: {
        // A move writes its 5-bit size even for (0, 0), so the size is at least 1.
        const int bits = std::max(1, BitsFor({r.x, r.y}));
        // A separate style-change record that carries only the move flag.
        b.Ub(0, 1).Ub(0, 4).Ub(1, 1);  // no new styles, no style changes, move
        b.Ub(bits, 5).Sb(r.x, bits).Sb(r.y, bits);
        x = r.x;
        y = r.y;
        break;
      }
      case Record::Kind::kLine: {
        const int32_t dx = r.x - x, dy = r.y - y;
        // An edge stores its bit count minus 2 in 4 bits, so the count is at least 2. With dx =
        // 100, SignedBits gives 8 and the field holds 6.
        const int bits = std::max(2, BitsFor({dx, dy}));
        b.Ub(1, 1).Ub(1, 1).Ub(bits - 2, 4);
        // A general line when both deltas are set. Otherwise a flag picks horizontal (dy zero) or
        // vertical, and only one delta is written.
        if (dx != 0 && dy != 0) {
          b.Ub(1, 1).Sb(dx, bits).Sb(dy, bits);
        } else if (dy == 0) {
          b.Ub(0, 1).Ub(0, 1).Sb(dx, bits);
        } else {
          b.Ub(0, 1).Ub(1, 1).Sb(dy, bits);
        }
        x = r.x;
        y = r.y;
        break;
      }
      case Record::Kind::kCurve: {
        // A curve stores the control point relative to the pen, then the anchor relative to the
        // control point.
        const int32_t cdx = r.cx - x, cdy = r.cy - y, adx = r.x - r.cx, ady = r.y - r.cy;
        const int bits = std::max(2, BitsFor({cdx, cdy, adx, ady}));
        b.Ub(1, 1).Ub(0, 1).Ub(bits - 2, 4);
        b.Sb(cdx, bits).Sb(cdy, bits).Sb(adx, bits).Sb(ady, bits);
        x = r.x;
        y = r.y;
        break;
      }
    }
  }
  // Six zero bits (a non-edge record with no flags) end the records. Take pads the last byte.
  b.Ub(0, 6);  // end of shape
  return b.Take();
}

}  // namespace tools::swf
