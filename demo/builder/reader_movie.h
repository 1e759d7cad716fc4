// SPDX-License-Identifier: MIT
// The demo books' reader movie ("Reader.swf", each book's first content),
// written with the SWF toolkit. It shows the book's page movies
// ("Pages/<language>/NNN.swf" beside it, NNN from 001) in the reader's
// language ("zh-CN" from the `language` FlashVar, else English): one page,
// or two facing pages (even on the left, odd on the right, the title page
// alone on the right) when the stage is wide enough.
//
// What it does with its window:
//   - fills the stage (Stage.scaleMode "noScale", align top-left) and lays
//     itself out again on every resize;
//   - loads pages by addresses taken from its own (so it works from any
//     base address), keeps the pages around the shown ones loaded and shows
//     a turn only when its pages are there (no blank flash), and drops
//     pages far away;
//   - turns pages with Right, Down, Page Down and Space (next), Left, Up and
//     Page Up (previous), Home and End, the mouse wheel, and clicks on the
//     left and right halves of the pages; goes to a page typed in the page
//     field (Enter), which shows "n" beside "/ N";
//   - icon buttons in a thin toolbar that fades when the mouse rests: back
//     to the shelf (fscommand "back2shelf"), previous and next, help
//     ("velhelp"), full screen ("fullscreen" with "true" or "false",
//     toggling) and close ("velclose");
//   - keeps its place: at start it registers the callback "SendBookMark",
//     calls "GetBookMark" and opens at "page=N" when that comes back (not
//     at "nofile"); after each turn it calls "changBookMark" with "page=N";
//   - sends "getInfo" at start; the window answers by setting BookInfo,
//     which may also come as a FlashVar.
#ifndef VELLUM_DEMO_BUILDER_READER_MOVIE_H_
#define VELLUM_DEMO_BUILDER_READER_MOVIE_H_

#include <string>

namespace demo {

struct ReaderMovieSpec {
  int english_pages = 0;
  int chinese_pages = 0;
  double page_width = 540;  // the page movies' stage, in pixels
  double page_height = 760;
};

// False, with `*error` set, when the toolkit refuses the movie.
bool WriteReaderMovie(const ReaderMovieSpec& spec, std::string* out, std::string* error);

}  // namespace demo

#endif  // VELLUM_DEMO_BUILDER_READER_MOVIE_H_
