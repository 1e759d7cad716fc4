// SPDX-License-Identifier: MIT
// A shape (DefineShape3): fill and line styles, then paths drawn with
// MoveTo, LineTo and CurveTo (quadratic), in pixels. Each path uses the
// styles set before it; a filled area is closed by coming back to its start.
// Colours carry alpha.
//
//   Shape s;
//   int paper = s.AddSolidFill(Color::Rgb(0xfbf8f1));
//   s.Use(paper).Rectangle(0, 0, 200, 100);
//
// Not thread-safe.
#ifndef VELLUM_TOOLS_SWF_SHAPE_H_
#define VELLUM_TOOLS_SWF_SHAPE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/swf/geometry.h"

namespace tools::swf {

class Shape {
 public:
  // Style numbers start at 1; 0 means none.
  int AddSolidFill(Color color);
  // The bitmap's pixels placed by `matrix` (pixels to the shape's pixels;
  // Matrix::Scale(0.5, 0.5) shows a bitmap at half its size). Smoothed
  // bitmaps are filtered when scaled; clipped ones do not repeat.
  int AddBitmapFill(uint16_t bitmap, const Matrix& matrix, bool smoothed = true,
                    bool clipped = true);
  int AddLineStyle(double width, Color color);

  // The fill on the paths' left (fill0) and right, and the line, for what
  // follows. Use(fill) fills a path drawn either way round.
  Shape& SetStyles(int fill0, int fill1, int line);
  Shape& Use(int fill, int line = 0) { return SetStyles(fill, 0, line); }

  Shape& MoveTo(double x, double y);
  Shape& LineTo(double x, double y);
  Shape& CurveTo(double control_x, double control_y, double x, double y);
  Shape& Rectangle(double x, double y, double width, double height);
  // A rectangle with quarter-circle corners of `radius`.
  Shape& RoundedRectangle(double x, double y, double width, double height, double radius);

  static Shape FilledRect(const Rect& rect, Color color);

  // The tag's body, with the bounds of every point drawn, widened by half the
  // widest line.
  std::string Payload(uint16_t id) const;

 private:
  struct Style {
    enum class Kind { kSolid, kBitmap } kind;
    Color color;
    uint16_t bitmap = 0;
    Matrix matrix;
    uint8_t fill_type = 0;
  };
  struct Line {
    double width;
    Color color;
  };
  struct Record {
    enum class Kind { kStyle, kMove, kLine, kCurve } kind;
    int fill0 = 0, fill1 = 0, line = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;  // twips, absolute
  };

  void Extend(int32_t x, int32_t y);

  std::vector<Style> fills_;
  std::vector<Line> lines_;
  std::vector<Record> records_;
  int32_t min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
  bool has_points_ = false;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_SHAPE_H_
