// SPDX-License-Identifier: MIT
// A typeset page as a page movie: one frame showing the page's bitmap at
// 1/density of its pixel size, so that the movie's stage is the page's
// layout size and the bitmap stays sharp when the reader shows it up to
// `density` times larger. The bitmap is an 8-bit palette of 32 steps from
// paper to ink (anti-aliased text needs no more), compressed with zlib.
#ifndef VELLUM_DEMO_BUILDER_PAGE_MOVIE_H_
#define VELLUM_DEMO_BUILDER_PAGE_MOVIE_H_

#include <cstdint>
#include <string>

#include "demo/builder/page_typesetter.h"

namespace demo {

inline constexpr uint32_t kPaperColor = 0xfbf8f1;  // warm paper white
inline constexpr uint32_t kInkColor = 0x2b2622;    // warm near-black

// False, with `*error` set, when the toolkit refuses the movie.
bool WritePageMovie(const PageImage& page, int density, std::string* out, std::string* error);

}  // namespace demo

#endif  // VELLUM_DEMO_BUILDER_PAGE_MOVIE_H_
