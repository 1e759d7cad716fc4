// SPDX-License-Identifier: MIT
#include "tools/swf/script_library.h"

namespace tools::swf {

void FsCommand(Block& block, const std::string& command, const Expr& argument) {
  // GetUrl2 takes the address below the target, so the command address is pushed before the
  // argument. Method 0 sends no variables.
  block.writer().Push({"FSCommand:" + command});
  argument.Emit(block.writer());
  block.writer().GetUrl2(0, false, false);
}

// Three member lookups starting from the variable `flash`.
Expr ExternalInterface() { return Var("flash")["external"]["ExternalInterface"]; }

Expr ExternalCall(const std::string& name, std::vector<Expr> args) {
  // The function name becomes the first argument of ExternalInterface.call.
  args.insert(args.begin(), Expr(name));
  return ExternalInterface().Call("call", args);
}

void AddCallback(Block& block, const std::string& name, const Expr& function) {
  block.Do(ExternalInterface().Call("addCallback", {Expr(name), Null(), function}));
}

void OnKey(Block& block, const std::string& listener,
           const std::function<void(Block&, const Expr& code)>& body) {
  block.Set(listener, New("Object"));
  // `body` is captured by reference, which is sound because SetMember emits the function at once.
  // Key.getCode() is read once into the local `code`, so every use of `code` in the body sees the
  // same key.
  block.SetMember(Var(listener), "onKeyDown", Func({}, [&body](Block& f) {
                    f.Let("code", Var("Key").Call("getCode"));
                    body(f, Var("code"));
                  }));
  block.Do(Var("Key").Call("addListener", {Var(listener)}));
}

void OnMouseWheel(Block& block, const std::string& listener,
                  const std::function<void(Block&, const Expr& delta)>& body) {
  block.Set(listener, New("Object"));
  block.SetMember(Var(listener), "onMouseWheel",
                  Func({"delta"}, [&body](Block& f) { body(f, Var("delta")); }));
  block.Do(Var("Mouse").Call("addListener", {Var(listener)}));
}

void OnStageResize(Block& block, const std::string& listener, const Block::Body& body) {
  // These two settings are written before the listener is added, as the header describes.
  block.SetMember(Var("Stage"), "scaleMode", "noScale");
  block.SetMember(Var("Stage"), "align", "TL");
  block.Set(listener, New("Object"));
  block.SetMember(Var(listener), "onResize", Func({}, body));
  block.Do(Var("Stage").Call("addListener", {Var(listener)}));
}

Expr StageWidth() { return Var("Stage")["width"]; }
Expr StageHeight() { return Var("Stage")["height"]; }

void OnPress(Block& block, const Expr& clip, const Block::Body& body) {
  block.SetMember(clip, "onPress", Func({}, body));
}

void OnRelease(Block& block, const Expr& clip, const Block::Body& body) {
  block.SetMember(clip, "onRelease", Func({}, body));
}

Expr CreateClip(const Expr& parent, const Expr& name, const Expr& depth) {
  return parent.Call("createEmptyMovieClip", {name, depth});
}

Expr CreateTextField(const Expr& parent, const Expr& name, const Expr& depth, const Expr& x,
                     const Expr& y, const Expr& width, const Expr& height) {
  // createTextField returns nothing before version 8 movies: read the field
  // back by its name.
  const Expr created = parent.Call("createTextField", {name, depth, x, y, width, height});
  // The call's result is dropped, and the field is read back as parent[name]. Both are emitted
  // twice, so any side effects in them happen twice.
  return Expr([created, parent, name](ActionWriter& out) {
    created.Emit(out);
    out.Pop();
    parent[name].Emit(out);
  });
}

void FillRect(Block& block, const Expr& clip, const Expr& x, const Expr& y, const Expr& width,
              const Expr& height, const Expr& color, const Expr& alpha) {
  // The path starts at the top-left corner and returns to it, closing the fill before endFill.
  block.Do(clip.Call("beginFill", {color, alpha}));
  block.Do(clip.Call("moveTo", {x, y}));
  block.Do(clip.Call("lineTo", {x + width, y}));
  block.Do(clip.Call("lineTo", {x + width, y + height}));
  block.Do(clip.Call("lineTo", {x, y + height}));
  block.Do(clip.Call("lineTo", {x, y}));
  block.Do(clip.Call("endFill"));
}

void FillRoundRect(Block& block, const Expr& clip, const Expr& x, const Expr& y,
                   const Expr& width, const Expr& height, const Expr& radius,
                   const Expr& color, const Expr& alpha) {
  // These are expressions, recomputed by the player at each use. With x = 10, width = 100 and r =
  // 8, the top edge runs from 18 to 102, then curves with control point (110, y) to (110, y + 8).
  const Expr r = radius, right = x + width, bottom = y + height;
  block.Do(clip.Call("beginFill", {color, alpha}));
  block.Do(clip.Call("moveTo", {x + r, y}));
  block.Do(clip.Call("lineTo", {right - r, y}));
  block.Do(clip.Call("curveTo", {right, y, right, y + r}));
  block.Do(clip.Call("lineTo", {right, bottom - r}));
  block.Do(clip.Call("curveTo", {right, bottom, right - r, bottom}));
  block.Do(clip.Call("lineTo", {x + r, bottom}));
  block.Do(clip.Call("curveTo", {x, bottom, x, bottom - r}));
  block.Do(clip.Call("lineTo", {x, y + r}));
  block.Do(clip.Call("curveTo", {x, y, x + r, y}));
  block.Do(clip.Call("endFill"));
}

Expr MovieFolder() {
  // The text before the first "?": "dir/movie.swf?x=1" gives "dir/movie.swf".
  const Expr path = Var("_root")["_url"].Call("split", {"?"})[0];
  // In that example lastIndexOf("/") is 3, so substring(0, 4) gives "dir/". A path with no "/"
  // gets -1 and yields "". `path` is emitted twice.
  return path.Call("substring", {0, path.Call("lastIndexOf", {"/"}) + 1});
}

// Math is reached as a variable, then called through CallMethod.
Expr Floor(const Expr& x) { return Var("Math").Call("floor", {x}); }
Expr Min(const Expr& a, const Expr& b) { return Var("Math").Call("min", {a, b}); }
Expr Max(const Expr& a, const Expr& b) { return Var("Math").Call("max", {a, b}); }

}  // namespace tools::swf
