// SPDX-License-Identifier: MIT
// Writes the toolkit's sample movies into a folder, for the checks that read
// them back: the independent parser check (check_movies.py) and the browser
// test that plays them in Ruffle (ui/tests/swf_movies.test.mjs).
//
//   swf-sample-movies FOLDER
//
// shapes.swf (also shapes-cws.swf and shapes-zws.swf, the same movie
// compressed) draws known colours at known places; script.swf talks to its
// page; script-bridged.swf is script.swf as the reader serves it, with the
// bridge (bookfile/movie_bridge.h).
#include <cstdio>
#include <fstream>
#include <string>

#include "bookfile/movie_bridge.h"
#include "tools/swf/movie_writer.h"
#include "tools/swf/script.h"
#include "tools/swf/script_library.h"

namespace {

using namespace tools::swf;

// The colours and places the browser test looks for.
constexpr uint32_t kBackground = 0xeeeeee, kRed = 0xcc2222, kGreen = 0x22aa44, kBlue = 0x2244cc;

// A 40 × 40 bitmap of 32-bit colours: green, half transparent in its right
// half. And a 64 × 32 palette bitmap of blue and white rows, 4 pixels each.
Bitmap GreenBitmap() {
  Bitmap b;
  b.width = b.height = 40;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) b.colors.push_back(Color::Rgb(kGreen).WithAlpha(x < 20 ? 255 : 128));
  }
  return b;
}

Bitmap StripedBitmap() {
  Bitmap b;
  b.width = 64;
  b.height = 32;
  b.palette = {Color::Rgb(0xffffff), Color::Rgb(kBlue)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) b.indexes.push_back((y / 4) % 2 ? 1 : 0);
  }
  return b;
}

// shapes.swf: a red rectangle at (20, 20) 100 × 60; the green bitmap at
// (200, 20); the striped bitmap at half size at (20, 150); a text field; a
// sprite of three frames named "Spinner" with a frame label and a clip
// action. Frame 1 stops.
MovieWriter Shapes() {
  MovieWriter movie({.width = 400, .height = 300, .background = Color::Rgb(kBackground)});
  const uint16_t red = movie.DefineShape(Shape::FilledRect({20, 120, 20, 80}, Color::Rgb(kRed)));
  const uint16_t green_bits = movie.DefineBitmap(GreenBitmap());
  Shape green;
  green.Use(green.AddBitmapFill(green_bits, Matrix::Translate(200, 20))).Rectangle(200, 20, 40, 40);
  const uint16_t green_shape = movie.DefineShape(green);
  const uint16_t stripes_bits = movie.DefineBitmap(StripedBitmap());
  Shape stripes;
  stripes.Use(stripes.AddBitmapFill(stripes_bits, Matrix::Scale(0.5, 0.5, 20, 150)))
      .Rectangle(20, 150, 32, 16);
  const uint16_t stripes_shape = movie.DefineShape(stripes);
  const uint16_t font = movie.DefineFont({});
  EditText text;
  text.bounds = {200, 380, 150, 180};
  text.font = font;
  text.font_size = 16;
  text.variable = "message";
  text.text = "Hello";
  text.read_only = true;
  const uint16_t field = movie.DefineEditText(text);

  Timeline spinner;
  const uint16_t dot = movie.DefineShape(Shape::FilledRect({0, 10, 0, 10}, Color::Rgb(kBlue)));
  spinner.Place({.depth = 1, .character = dot}).ShowFrame();
  spinner.FrameLabel("second").Place({.depth = 1, .move = true, .matrix = Matrix::Translate(10, 0)});
  spinner.ShowFrame().ShowFrame();
  const uint16_t sprite = movie.DefineSprite(spinner);

  movie.root().Place({.depth = 1, .character = red, .name = "Red"});
  movie.root().Place({.depth = 2, .character = green_shape});
  movie.root().Place({.depth = 3, .character = stripes_shape});
  movie.root().Place({.depth = 4, .character = field, .name = "Message"});
  Placement spin{.depth = 5, .character = sprite, .matrix = Matrix::Translate(300, 250), .name = "Spinner"};
  ClipAction on_load{.events = kEventLoad};
  on_load.actions.Push({"spinnerLoaded", true}).SetVariable();
  spin.clip_actions.push_back(std::move(on_load));
  movie.root().Place(spin);
  ActionWriter stop;
  stop.Stop();
  movie.root().Actions(stop).ShowFrame().ShowFrame();
  return movie;
}

// script.swf: everything a reader movie does with its page.
//  - at start: fscommand("hello", "world"); fscommand("sum", page's
//    pageAdd(2, 3)); callbacks "echo" (returns "echo:" + text) and "get"
//    (returns eval(name));
//  - a sprite "PageCtrl" of five frames whose frame n sends
//    fscommand("frame", n) and stops;
//  - keys send fscommand("key", code), the wheel fscommand("wheel", delta),
//    a click on the drawn button (at 20, 20, 120 × 40) fscommand("press",
//    "button");
//  - shapes.swf is loaded from beside the movie into a clip at (0, 100);
//    when it is there: fscommand("loaded", its width);
//  - the stage does not scale; a resize sends fscommand("resize", w + "x" + h).
// The main timeline has two frames and stops in the first.
MovieWriter Script() {
  MovieWriter movie({.width = 400, .height = 300, .background = Color::Rgb(kBackground)});
  Timeline pages;
  for (int frame = 1; frame <= 5; ++frame) {
    ActionWriter actions;
    Block b(&actions);
    b.writer().Stop();
    FsCommand(b, "frame", std::to_string(frame));
    pages.Actions(actions).ShowFrame();
  }
  const uint16_t page_ctrl = movie.DefineSprite(pages);
  movie.root().Place({.depth = 1, .character = page_ctrl, .name = "PageCtrl"});

  ActionWriter actions;
  Block main(&actions);
  main.writer().Stop();
  OnStageResize(main, "stageListener", [](Block& f) {
    FsCommand(f, "resize", StageWidth() + "x" + StageHeight());
  });
  FsCommand(main, "hello", "world");
  FsCommand(main, "sum", ToText(ExternalCall("pageAdd", {2, 3})));
  AddCallback(main, "echo", Func({"text"}, [](Block& f) { f.Return("echo:" + Var("text")); }));
  AddCallback(main, "get", Func({"name"}, [](Block& f) { f.Return(Eval(Var("name"))); }));
  OnKey(main, "keys", [](Block& f, const Expr& code) { FsCommand(f, "key", ToText(code)); });
  OnMouseWheel(main, "wheel", [](Block& f, const Expr& delta) {
    FsCommand(f, "wheel", ToText(delta));
  });
  main.Set("button", CreateClip(Var("_root"), "Button", 10));
  FillRoundRect(main, Var("button"), 20, 20, 120, 40, 8, static_cast<int>(kRed), 100);
  OnRelease(main, Var("button"), [](Block& f) { FsCommand(f, "press", "button"); });
  main.Set("label", CreateTextField(Var("_root"), "Label", 11, 150, 20, 100, 30));
  main.SetMember(Var("label"), "text", "42");
  main.Set("holder", CreateClip(Var("_root"), "Holder", 12));
  main.SetMember(Var("holder"), "_y", 100);
  main.Set("loader", New("MovieClipLoader"));
  main.Set("loadListener", New("Object"));
  main.SetMember(Var("loadListener"), "onLoadInit", Func({"target"}, [](Block& f) {
                   FsCommand(f, "loaded", ToText(Var("target")["_width"]));
                 }));
  main.Do(Var("loader").Call("addListener", {Var("loadListener")}));
  main.Do(Var("loader").Call("loadClip", {MovieFolder() + "shapes.swf", Var("holder")}));
  movie.root().Actions(actions).ShowFrame().ShowFrame();
  return movie;
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool WriteMovie(MovieWriter& movie, MovieWriter::Compression compression, const std::string& path,
                std::string* bytes) {
  std::string error;
  if (!movie.Finish(compression, bytes, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return Write(path, *bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: swf-sample-movies FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  using Compression = MovieWriter::Compression;
  std::string bytes;
  MovieWriter shapes = Shapes();
  MovieWriter script = Script();
  if (!WriteMovie(shapes, Compression::kNone, folder + "/shapes.swf", &bytes) ||
      !WriteMovie(shapes, Compression::kZlib, folder + "/shapes-cws.swf", &bytes) ||
      !WriteMovie(shapes, Compression::kLzma, folder + "/shapes-zws.swf", &bytes) ||
      !WriteMovie(script, Compression::kZlib, folder + "/script.swf", &bytes)) {
    return 1;
  }
  bookfile::ServedMovie served;
  std::string error;
  if (!bookfile::AddMovieBridge(bytes, &served, &error) ||
      !Write(folder + "/script-bridged.swf", served.bytes)) {
    std::fprintf(stderr, "script-bridged.swf: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
