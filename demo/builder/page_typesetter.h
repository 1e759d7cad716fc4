// SPDX-License-Identifier: MIT
// Sets a story in pages as a printed book sets it, with Pango and Cairo: a
// title page (title, author, an ornament, the press), then the text in
// justified lines on a fixed line grid between generous margins, a running
// head with the book's title and a centred page number (folio); each
// section opens a new page. English in Noto Serif, about 65 characters a
// line; Chinese in Noto Serif CJK SC, 28 characters a line at most, each paragraph
// indented by two characters.
//
// Pages are drawn at `density` pixels per layout pixel (2: sharp on
// high-density screens when shown at the layout size) as ink coverage, 0
// (paper) to 255 (full ink), for the page movie to colour.
//
// Not thread-safe (Pango's default font map is shared); one typesetter at a
// time.
#ifndef VELLUM_DEMO_BUILDER_PAGE_TYPESETTER_H_
#define VELLUM_DEMO_BUILDER_PAGE_TYPESETTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "demo/builder/story_text.h"

namespace demo {

enum class BookLanguage { kEnglish, kChinese };

// The page and its margins, in layout pixels.
struct PageGeometry {
  int width = 540;
  int height = 760;
  int top = 78;     // to the top of the first line's box
  int bottom = 86;  // below the last line's box
  int side = 60;    // left and right
  int density = 2;
};

struct PageImage {
  int width = 0;  // pixels: the geometry's size times the density
  int height = 0;
  std::vector<uint8_t> ink;  // row by row
  uint8_t At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

struct TypesetBook {
  std::vector<PageImage> pages;  // the title page first
  int unknown_glyphs = 0;        // characters no font had: drawn as boxes
  int characters_per_line = 0;   // the body text's measure, for the record
};

// False, with `*error` set, when Pango has no font for the language's face.
bool TypesetStory(const Story& story, BookLanguage language, const PageGeometry& geometry,
                  TypesetBook* book, std::string* error);

}  // namespace demo

#endif  // VELLUM_DEMO_BUILDER_PAGE_TYPESETTER_H_
