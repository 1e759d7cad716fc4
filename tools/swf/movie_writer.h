// SPDX-License-Identifier: MIT
// Writes a Flash movie: the header (signature, version, frame size, rate and
// count), FileAttributes and SetBackgroundColor, then the main timeline's
// tags, character definitions among them in the order they were made (a
// character is defined before it is placed), and the End tag.
//
//   MovieWriter movie({.width = 400, .height = 300});
//   uint16_t box = movie.DefineShape(Shape::FilledRect({0, 100, 0, 50}, Color::Rgb(0x336699)));
//   movie.root().Place({.depth = 1, .character = box, .name = "Box"});
//   ActionWriter actions;
//   FsCommand(actions, "ready", "yes");      // script_library.h
//   movie.root().Actions(actions).ShowFrame();
//   std::string bytes;
//   if (!movie.Finish(MovieWriter::Compression::kNone, &bytes, &error)) ...
//
// Version 8 movies (the default) run ActionScript 1 and 2 with everything
// the toolkit writes: external-interface calls, DefineFunction2 and the
// drawing methods. Characters are numbered from 1 in the order they are
// defined.
//
// Not thread-safe.
#ifndef VELLUM_TOOLS_SWF_MOVIE_WRITER_H_
#define VELLUM_TOOLS_SWF_MOVIE_WRITER_H_

#include <cstdint>
#include <string>

#include "tools/swf/bitmap.h"
#include "tools/swf/edit_text.h"
#include "tools/swf/geometry.h"
#include "tools/swf/shape.h"
#include "tools/swf/timeline.h"

namespace tools::swf {

struct MovieHeader {
  double width = 550;  // pixels
  double height = 400;
  double frame_rate = 24;  // frames a second, in steps of 1/256
  uint8_t version = 8;
  Color background = Color::Rgb(0xffffff);
  // FileAttributes: what a movie played from a local file may reach.
  bool use_network = false;
};

class MovieWriter {
 public:
  explicit MovieWriter(const MovieHeader& header);

  // Each returns the new character's id.
  uint16_t DefineShape(const Shape& shape);
  uint16_t DefineBitmap(const Bitmap& bitmap);
  uint16_t DefineFont(const DeviceFont& font);
  uint16_t DefineEditText(const EditText& text);
  // A sprite: `timeline` holds its frames (only placements, removals,
  // labels, actions and frame ends; definitions go on the root timeline).
  uint16_t DefineSprite(const Timeline& timeline);

  Timeline& root() { return root_; }

  enum class Compression { kNone, kZlib, kLzma };  // "FWS", "CWS", "ZWS"
  // The whole movie. False, with `*error` set, after any error recorded on
  // the way (the first one), or when the movie is too large for the format.
  bool Finish(Compression compression, std::string* out, std::string* error);

 private:
  uint16_t NextId();

  MovieHeader header_;
  Timeline root_;
  uint16_t next_id_ = 1;
};

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_MOVIE_WRITER_H_
