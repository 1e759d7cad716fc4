// SPDX-License-Identifier: MIT
// The player's objects as a movie's program uses them, in the script forms
// of script.h: Flash commands to the host, external-interface calls and
// callbacks, key, mouse-wheel and stage listeners, the drawing methods,
// text fields and loading movies into clips.
//
//   Block main(&actions);
//   FsCommand(main, "getInfo", "");
//   AddCallback(main, "SendBookMark", Func({"mark"}, [](Block& f) { ... }));
//   main.Do(ExternalCall("GetBookMark"));
//   OnKey(main, "keys", [](Block& f, const Expr& code) { ... });
#ifndef VELLUM_TOOLS_SWF_SCRIPT_LIBRARY_H_
#define VELLUM_TOOLS_SWF_SCRIPT_LIBRARY_H_

#include <functional>
#include <string>
#include <vector>

#include "tools/swf/script.h"

namespace tools::swf {

// fscommand(command, argument): the host gets a Flash command event
// (ActionGetURL2 with the address "FSCommand:<command>").
void FsCommand(Block& block, const std::string& command, const Expr& argument);

// flash.external.ExternalInterface.
Expr ExternalInterface();
// ExternalInterface.call(name, args...): the host's answer.
Expr ExternalCall(const std::string& name, std::vector<Expr> args = {});
// ExternalInterface.addCallback(name, null, function).
void AddCallback(Block& block, const std::string& name, const Expr& function);

// Key codes of Key.getCode().
namespace key {
inline constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27, kSpace = 32,
                     kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kLeft = 37,
                     kUp = 38, kRight = 39, kDown = 40;
}  // namespace key

// A listener object kept in the variable `listener`, with
// onKeyDown = function () { body(Key.getCode()) }, added to Key.
void OnKey(Block& block, const std::string& listener,
           const std::function<void(Block&, const Expr& code)>& body);
// A listener in `listener` with onMouseWheel = function (delta) { body(delta) }
// (delta > 0: the wheel turned away from the reader), added to Mouse.
void OnMouseWheel(Block& block, const std::string& listener,
                  const std::function<void(Block&, const Expr& delta)>& body);
// Stage.scaleMode = "noScale", Stage.align = "TL", and a listener in
// `listener` with onResize = function () { body }, added to Stage.
void OnStageResize(Block& block, const std::string& listener, const Block::Body& body);
Expr StageWidth();
Expr StageHeight();

// clip.onPress / clip.onRelease = function () { body }.
void OnPress(Block& block, const Expr& clip, const Block::Body& body);
void OnRelease(Block& block, const Expr& clip, const Block::Body& body);

// parent.createEmptyMovieClip(name, depth) and parent.createTextField(name,
// depth, x, y, width, height); both return the new object.
Expr CreateClip(const Expr& parent, const Expr& name, const Expr& depth);
Expr CreateTextField(const Expr& parent, const Expr& name, const Expr& depth, const Expr& x,
                     const Expr& y, const Expr& width, const Expr& height);

// The drawing methods on `clip`: a filled rectangle (colour 0xRRGGBB,
// alpha 0..100), with rounded corners when `radius` > 0.
void FillRect(Block& block, const Expr& clip, const Expr& x, const Expr& y, const Expr& width,
              const Expr& height, const Expr& color, const Expr& alpha);
void FillRoundRect(Block& block, const Expr& clip, const Expr& x, const Expr& y,
                   const Expr& width, const Expr& height, const Expr& radius,
                   const Expr& color, const Expr& alpha);

// The folder the movie was loaded from: _root._url without its query, up to
// and with its last "/". The players take a relative address given to
// loadClip or loadMovie from the hosting page, not from the movie: prefix
// it with this to load what lies beside the movie wherever it is served.
Expr MovieFolder();

// Math.floor(x), Math.min(a, b), Math.max(a, b).
Expr Floor(const Expr& x);
Expr Min(const Expr& a, const Expr& b);
Expr Max(const Expr& a, const Expr& b);

}  // namespace tools::swf

#endif  // VELLUM_TOOLS_SWF_SCRIPT_LIBRARY_H_
