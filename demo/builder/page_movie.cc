// SPDX-License-Identifier: MIT
#include "demo/builder/page_movie.h"

#include "tools/swf/movie_writer.h"

namespace demo {
namespace {

constexpr int kSteps = 32;

// Blends one channel from paper at step 0 to ink at step kSteps - 1, rounding to nearest: red 251
// to 43 at step 16 gives (251*15 + 43*16 + 15) / 31 = 144.
uint8_t Mix(uint8_t paper, uint8_t ink, int step) {
  return static_cast<uint8_t>((paper * (kSteps - 1 - step) + ink * step + (kSteps - 1) / 2) / (kSteps - 1));
}

}  // namespace

bool WritePageMovie(const PageImage& page, int density, std::string* out, std::string* error) {
  using tools::swf::Color;
  const Color paper = Color::Rgb(kPaperColor), ink = Color::Rgb(kInkColor);
  tools::swf::Bitmap bitmap;
  bitmap.width = page.width;
  bitmap.height = page.height;
  // Palette entry i is blend step i, fully opaque, so a pixel's index picks its shade directly.
  for (int step = 0; step < kSteps; ++step) {
    bitmap.palette.push_back({Mix(paper.r, ink.r, step), Mix(paper.g, ink.g, step), Mix(paper.b, ink.b, step), 255});
  }
  bitmap.indexes.reserve(page.ink.size());
  // Rounds coverage 0..255 to an index 0..31: coverage 128 gives (128*31 + 127) / 255 = 16.
  for (uint8_t coverage : page.ink) {
    bitmap.indexes.push_back(static_cast<uint8_t>((coverage * (kSteps - 1) + 127) / 255));
  }
  const double width = static_cast<double>(page.width) / density;
  const double height = static_cast<double>(page.height) / density;
  tools::swf::MovieWriter movie({.width = width, .height = height, .frame_rate = 1, .background = paper});
  const uint16_t bits = movie.DefineBitmap(bitmap);
  tools::swf::Shape shape;
  // Scaling the fill by 1/density makes the bitmap cover exactly the stage-sized rectangle: at
  // density 2, 1080 pixels fill 540 units.
  shape.Use(shape.AddBitmapFill(bits, tools::swf::Matrix::Scale(1.0 / density, 1.0 / density)))
      .Rectangle(0, 0, width, height);
  movie.root().Place({.depth = 1, .character = movie.DefineShape(shape)});
  movie.root().ShowFrame();
  return movie.Finish(tools::swf::MovieWriter::Compression::kNone, out, error);
}

}  // namespace demo
