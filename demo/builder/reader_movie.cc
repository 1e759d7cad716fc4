// SPDX-License-Identifier: MIT
#include "demo/builder/reader_movie.h"

#include "tools/swf/movie_writer.h"
#include "tools/swf/script.h"
#include "tools/swf/script_library.h"

namespace demo {
namespace {

using namespace tools::swf;

// The look: a soft warm backdrop, a light toolbar with a hairline, quiet
// icons; the pages bring their own paper.
constexpr int kBackdrop = 0xe8e3d9;
constexpr int kBarColor = 0xf6f3ed;
constexpr int kBarLine = 0xd9d1c3;
constexpr int kIconColor = 0x5a5249;
constexpr int kHoverColor = 0xe6dfd2;
constexpr int kFieldBorder = 0xcfc6b6;
constexpr int kTextColor = 0x3a332c;
// The strip the pages are laid out below. The fade spares the toolbar while the mouse is within 20
// px under it.
constexpr int kBarHeight = 40;
constexpr int kMargin = 18;
constexpr int kButtonWidth = 32, kButtonHeight = 28;
// The toolbar starts to fade after the mouse has rested this long.
constexpr int kFadeAfterMs = 3000;
// Wheel steps closer than this to the last accepted one are ignored, so one flick turns one page.
constexpr int kWheelPauseMs = 250;

// Depths on _root and in the toolbar.
constexpr int kBackdropDepth = 1, kBookDepth = 2, kHitDepth = 3, kBarDepth = 4;
// Page n's clip sits at depth n + 100 in the book clip, above the shadow at depth 1.
constexpr int kPageDepthBase = 100;

Expr Root() { return Var("_root"); }
Expr Bar() { return Root()["bar"]; }

// Draws a button's icon with lines of `kIconColor` into clip `g`, in a
// 32 × 28 box.
using IconPainter = std::function<void(Block&, const Expr& g)>;

// Moves to the first point and draws to each following one; `points` must not be empty.
void Line(Block& b, const Expr& g, std::initializer_list<std::pair<double, double>> points) {
  auto it = points.begin();
  b.Do(g.Call("moveTo", {it->first, it->second}));
  for (++it; it != points.end(); ++it) b.Do(g.Call("lineTo", {it->first, it->second}));
}

void BackIcon(Block& b, const Expr& g) {  // books on a shelf
  Line(b, g, {{9, 8}, {9, 20}});
  Line(b, g, {{13, 10}, {13, 20}});
  Line(b, g, {{17, 8}, {17, 20}});
  Line(b, g, {{20.5, 20}, {23.5, 9.5}});
  Line(b, g, {{6, 21.5}, {26, 21.5}});
}
void PrevIcon(Block& b, const Expr& g) { Line(b, g, {{19, 8}, {13, 14}, {19, 20}}); }
void NextIcon(Block& b, const Expr& g) { Line(b, g, {{13, 8}, {19, 14}, {13, 20}}); }
void HelpIcon(Block& b, const Expr& g) {  // a question mark
  b.Do(g.Call("moveTo", {12, 10.5}));
  b.Do(g.Call("curveTo", {12, 6.5, 16, 6.5}));
  b.Do(g.Call("curveTo", {20, 6.5, 20, 10.5}));
  b.Do(g.Call("curveTo", {20, 13.5, 16, 15}));
  b.Do(g.Call("lineTo", {16, 17.5}));
  // The question mark's dot is a filled 2 × 2 square.
  FillRect(b, g, 15, 19.5, 2, 2, kIconColor, 100);
}
void FullIcon(Block& b, const Expr& g) {  // four corners
  Line(b, g, {{8, 11}, {8, 7}, {12, 7}});
  Line(b, g, {{20, 7}, {24, 7}, {24, 11}});
  Line(b, g, {{24, 17}, {24, 21}, {20, 21}});
  Line(b, g, {{12, 21}, {8, 21}, {8, 17}});
}
void CloseIcon(Block& b, const Expr& g) {
  Line(b, g, {{10, 8}, {22, 20}});
  Line(b, g, {{22, 8}, {10, 20}});
}

// A toolbar button named `name`: a hover face, the icon, and `action` on
// release.
void MakeButton(Block& b, const std::string& name, int depth, const IconPainter& icon,
                const Block::Body& action) {
  // The button clip sits at `depth` in the toolbar. Its hover face at depth 1 lies under the icon
  // at depth 2 and stays hidden until the mouse rolls over.
  b.Set("button", CreateClip(Bar(), name, depth));
  const Expr button = Var("button");
  b.Set("face", CreateClip(button, "face", 1));
  FillRect(b, Var("face"), 0, 0, kButtonWidth, kButtonHeight, kHoverColor, 100);
  b.SetMember(Var("face"), "_visible", false);
  b.Set("glyph", CreateClip(button, "glyph", 2));
  b.Do(Var("glyph").Call("lineStyle", {1.6, kIconColor, 100}));
  icon(b, Var("glyph"));
  // A transparent area the size of the button, so that the whole box
  // takes the click.
  FillRect(b, button, 0, 0, kButtonWidth, kButtonHeight, 0xffffff, 0);
  b.SetMember(button, "onRollOver", Func({}, [](Block& f) {
                f.SetMember(Var("this")["face"], "_visible", true);
              }));
  b.SetMember(button, "onRollOut", Func({}, [](Block& f) {
                f.SetMember(Var("this")["face"], "_visible", false);
              }));
  // A press that ends outside the button hides the face, as rolling out does.
  b.SetMember(button, "onReleaseOutside", Var("button")["onRollOut"]);
  OnRelease(b, button, action);
}

Expr Call(const std::string& function, std::vector<Expr> args = {}) {
  return CallFunction(function, std::move(args));
}

void DefineHelpers(Block& main) {
  // pad(n): "007".
  main.Set("pad", Func({"n"}, [](Block& f) {
             // Left-pads with zeros to three characters, so 7 gives "007"; numbers of four digits
             // stay as they are.
             f.Let("s", ToText(Var("n")));
             f.While(Var("s")["length"] < 3, [](Block& w) { w.Set("s", "0" + Var("s")); });
             f.Return(Var("s"));
           }));
  // request(n): starts loading page n into a hidden clip of its own.
  main.Set("request", Func({"n"}, [](Block& f) {
             // Skips pages out of range and pages already requested, whether loading or loaded, so
             // repeated layouts start no second load.
             f.If(Var("n") < 1 || Var("n") > Var("count") || Var("pages")[Var("n")] != Undefined(),
                  [](Block& t) { t.Return(); });
             // Clip "p<n>" sits at depth n + 100. It stays hidden and not ready until onLoadInit
             // marks it.
             f.Let("c", Root()["book"].Call("createEmptyMovieClip",
                                            {"p" + Var("n"), Var("n") + kPageDepthBase}));
             f.SetMember(Var("c"), "_visible", false);
             f.SetMember(Var("c"), "ready", false);
             // The movie loads into a child clip, so the loaded content's _parent is the page clip
             // that carries `ready`. Page 7 loads from folder + "007.swf".
             f.Do(Var("c").Call("createEmptyMovieClip", {"content", 1}));
             f.SetMember(Var("pages"), Var("n"), Var("c"));
             f.Do(Var("loader").Call("loadClip", {Var("folder") + Call("pad", {Var("n")}) + ".swf",
                                                  Var("c")["content"]}));
           }));
  // The first and last page shown for the current page.
  main.Set("firstShown", Func({}, [](Block& f) {
             // Spreads pair an even page with the odd one after it, and page 1 stands alone:
             // current 5 shows pages 4 and 5, current 1 shows only page 1.
             f.If(Var("twoUp"), [](Block& t) {
               t.Return(Max(Var("current") - Var("current") % 2, 1));
             });
             f.Return(Var("current"));
           }));
  main.Set("lastShown", Func({}, [](Block& f) {
             f.If(Var("twoUp"), [](Block& t) {
               // The last page is capped at count, so an even final page shows alone on the left.
               t.Return(Min(Var("current") - Var("current") % 2 + 1, Var("count")));
             });
             f.Return(Var("current"));
           }));
}

// placeBar(w): the toolbar across the stage's width.
void DefineBar(Block& main) {
  main.Set("placeBar", Func({"w"}, [](Block& f) {
    f.Do(Bar().Call("clear"));
    FillRect(f, Bar(), 0, 0, Var("w"), kBarHeight, kBarColor, 100);
    FillRect(f, Bar(), 0, kBarHeight - 1, Var("w"), 1, kBarLine, 100);
    const int top = (kBarHeight - kButtonHeight) / 2;
    f.SetMember(Bar()["back"], "_x", 10);
    // The right-hand buttons are packed 4 px apart: close at w - 42, full at w - 78, help at w -
    // 114.
    f.SetMember(Bar()["close"], "_x", Var("w") - 10 - kButtonWidth);
    f.SetMember(Bar()["full"], "_x", Var("w") - 14 - 2 * kButtonWidth);
    f.SetMember(Bar()["help"], "_x", Var("w") - 18 - 3 * kButtonWidth);
    // Previous, the page field with "/ N", next: in the middle.
    f.Let("mid", Floor(Var("w") / 2));
    // Placed around mid: prev at mid - 94, the field from mid - 56, "/ N" from mid - 6, and next
    // at mid + 58.
    f.SetMember(Bar()["prev"], "_x", Var("mid") - 62 - kButtonWidth);
    f.SetMember(Bar()["field"], "_x", Var("mid") - 56);
    f.SetMember(Bar()["total"], "_x", Var("mid") - 6);
    f.SetMember(Bar()["next"], "_x", Var("mid") + 58);
    for (const char* name : {"back", "close", "full", "help", "prev", "next"}) {
      f.SetMember(Bar()[name], "_y", top);
    }
  }));
}

// layout(): sizes everything to the stage and shows the current page or
// spread once its pages are loaded.
void DefineLayout(Block& main, const ReaderMovieSpec& spec) {
  main.Set("layout", Func({}, [&spec](Block& f) {
    f.Let("w", StageWidth());
    f.Let("h", StageHeight());
    f.Do(Root()["backdrop"].Call("clear"));
    FillRect(f, Root()["backdrop"], 0, 0, Var("w"), Var("h"), kBackdrop, 100);
    f.Do(Call("placeBar", {Var("w")}));
    // The area below the bar, less an 18 px margin on every side.
    f.Let("availW", Var("w") - 2 * kMargin);
    f.Let("availH", Var("h") - kBarHeight - 2 * kMargin);
    // The scales for one page and for two side by side. A 540 × 760 page on a 1024 × 768 stage
    // gives availW 988 and availH 692, so one = min(1.83, 0.91) and two = min(0.915, 0.91) are
    // both 0.91, and the layout goes two-up.
    f.Let("one", Min(Var("availW") / spec.page_width, Var("availH") / spec.page_height));
    f.Let("two", Min(Var("availW") / (2 * spec.page_width), Var("availH") / spec.page_height));
    // Two pages when they are not much smaller than one would be.
    f.Set("twoUp", Var("count") > 1 && Var("two") >= Var("one") * 0.8);
    // Never below 0.05, however small the stage.
    f.Let("scale", Max(0.05, Cond(Var("twoUp"), Var("two"), Var("one"))));
    f.Let("first", Call("firstShown"));
    f.Let("last", Call("lastShown"));
    // The page field follows `current` even while the new pages are still loading.
    f.Do(Call("showNumber"));
    // The shown pages, then their neighbours.
    f.For("n", Var("first"), Var("last") + 1, [](Block& l) { l.Do(Call("request", {Var("n")})); });
    f.For("n", Var("first") - 2, Var("first"), [](Block& l) { l.Do(Call("request", {Var("n")})); });
    f.For("n", Var("last") + 1, Var("last") + 3, [](Block& l) { l.Do(Call("request", {Var("n")})); });
    // Until they are there, what is shown stays.
    f.For("n", Var("first"), Var("last") + 1, [](Block& l) {
      // Leaves while any shown page is not ready, which keeps the previous pages on screen. Each
      // page's onLoadInit calls layout again, and the call after the last page arrives goes on.
      l.If(!Var("pages")[Var("n")]["ready"], [](Block& t) { t.Return(); });
    });

    f.Let("pw", Var("scale") * spec.page_width);
    f.Let("ph", Var("scale") * spec.page_height);
    f.Let("spreadW", Cond(Var("twoUp"), Var("pw") * 2, Var("pw")));
    // x0 centres the spread, and y0 centres the pages in the space below the bar, both on whole
    // pixels.
    f.Let("x0", Floor((Var("w") - Var("spreadW")) / 2));
    f.Let("y0", Floor(kBarHeight + (Var("h") - kBarHeight - Var("ph")) / 2));
    // Hide the pages not shown; drop those far from the shown ones.
    f.For("n", 1, Var("count") + 1, [](Block& l) {
      l.Let("c", Var("pages")[Var("n")]);
      l.If(Var("c") != Undefined(), [](Block& t) {
        t.SetMember(Var("c"), "_visible", false);
        t.If(Var("n") < Var("first") - 4 || Var("n") > Var("last") + 4, [](Block& d) {
          d.Do(Var("c").Call("removeMovieClip"));
          d.SetMember(Var("pages"), Var("n"), Undefined());
        });
      });
    });
    // Shadows under the paper, then the pages.
    f.Let("shadow", Root()["book"]["shadow"]);
    f.Do(Var("shadow").Call("clear"));
    f.Let("left", Var("x0"));
    // In two-up only page 1 can be first and odd. It sits on the right, where a spread's odd page
    // goes.
    f.If(Var("twoUp") && Var("first") % 2 == 1, [](Block& t) { t.Set("left", Var("x0") + Var("pw")); });
    f.Let("shownW", (Var("last") - Var("first") + 1) * Var("pw"));
    // A faint 1 px outline at 7% black, then a fuller shadow at 10% shifted 1 px right and 2 px
    // down, over the shown pages only.
    FillRect(f, Var("shadow"), Var("left") - 1, Var("y0") - 1, Var("shownW") + 2, Var("ph") + 2, 0x000000, 7);
    FillRect(f, Var("shadow"), Var("left") + 1, Var("y0") + 2, Var("shownW"), Var("ph") + 2, 0x000000, 10);
    f.For("n", Var("first"), Var("last") + 1, [](Block& l) {
      l.Let("c", Var("pages")[Var("n")]);
      l.SetMember(Var("c"), "_xscale", Var("scale") * 100);
      l.SetMember(Var("c"), "_yscale", Var("scale") * 100);
      // Page n is placed n - first page widths to the right of `left`.
      l.SetMember(Var("c"), "_x", Var("left") + (Var("n") - Var("first")) * Var("pw"));
      l.SetMember(Var("c"), "_y", Var("y0"));
      l.SetMember(Var("c"), "_visible", true);
    });
    // The fold between facing pages.
    f.If(Var("last") > Var("first"), [](Block& t) {
      // A 2 px line at the seam, drawn only when two pages show.
      FillRect(t, Var("shadow"), Var("left") + Var("pw") - 1, Var("y0"), 2, Var("ph"), 0x000000, 6);
    });
    // Clicks on the left half turn back, on the right half forward.
    f.Let("hit", Root()["hit"]);
    f.Do(Var("hit").Call("clear"));
    // The click area covers the whole spread, an empty half included. `middle` is where the click
    // handler splits back from forward.
    FillRect(f, Var("hit"), Var("x0"), Var("y0"), Var("spreadW"), Var("ph"), 0xffffff, 0);
    f.Set("middle", Var("x0") + Var("spreadW") / 2);
  }));
}

// go(n, remember): shows page n (kept within the book); remember: tell the
// window the new place.
void DefineTurns(Block& main) {
  main.Set("go", Func({"n", "remember"}, [](Block& f) {
    f.Set("n", Floor(ToNumber(Var("n"))));
    // Text that is not a number, such as an empty field, only restores the field to the current
    // page.
    f.If(CallFunction("isNaN", {Var("n")}), [](Block& t) {
      t.Do(Call("showNumber"));
      t.Return();
    });
    // Clamped to the book: 0 becomes 1 and 9999 becomes count.
    f.Set("n", Max(1, Min(Var("count"), Var("n"))));
    // The same page only restores the field, with no layout and no bookmark.
    f.If(Var("n") == Var("current"), [](Block& t) {
      t.Do(Call("showNumber"));
      t.Return();
    });
    f.Set("current", Var("n"));
    f.Do(Call("layout"));
    // Tells the host the new place as "page=N". SendBookMark passes false, so a place it restores
    // is not sent back.
    f.If(Var("remember"), [](Block& t) { t.Do(ExternalCall("changBookMark", {"page=" + Var("current")})); });
  }));
  main.Set("next", Func({}, [](Block& f) {
    // In two-up, next goes to the following spread's even page: 1 goes to 2, and 4 or 5 go to 6.
    // Past the end nothing happens.
    f.If(Var("twoUp"), [](Block& t) {
      t.Let("to", Var("current") - Var("current") % 2 + 2);
      t.If(Var("to") <= Var("count"), [](Block& i) { i.Do(Call("go", {Var("to"), true})); });
      t.Return();
    });
    f.Do(Call("go", {Var("current") + 1, true}));
  }));
  main.Set("prev", Func({}, [](Block& f) {
    f.If(Var("twoUp"), [](Block& t) {
      // Back one spread to its odd page: 4 or 5 go to 3, whose spread is 2 and 3. Page 2 goes to
      // 1, and from 1 nothing happens.
      t.Let("to", Var("current") - Var("current") % 2 - 1);
      t.If(Var("to") >= 1, [](Block& i) { i.Do(Call("go", {Var("to"), true})); });
      t.Return();
    });
    f.Do(Call("go", {Var("current") - 1, true}));
  }));
  main.Set("showNumber", Func({}, [](Block& f) {
    f.SetMember(Bar()["field"], "text", ToText(Var("current")));
  }));
}

void BuildToolbar(Block& main) {
  // Depth 4 lies above the click area at depth 3, so presses on the bar never turn pages.
  main.Set("bar", CreateClip(Root(), "bar", kBarDepth));
  MakeButton(main, "back", 1, BackIcon, [](Block& f) { FsCommand(f, "back2shelf", ""); });
  MakeButton(main, "prev", 2, PrevIcon, [](Block& f) { f.Do(Call("prev")); });
  MakeButton(main, "next", 3, NextIcon, [](Block& f) { f.Do(Call("next")); });
  MakeButton(main, "help", 4, HelpIcon, [](Block& f) { FsCommand(f, "velhelp", ""); });
  MakeButton(main, "full", 5, FullIcon, [](Block& f) {
    // `full` is the script's own record of the mode; the command sends it as "true" or "false".
    f.Set("full", !Var("full"));
    FsCommand(f, "fullscreen", Cond(Var("full"), "true", "false"));
  });
  MakeButton(main, "close", 6, CloseIcon, [](Block& f) { FsCommand(f, "velclose", ""); });

  // One format is reused: centred for the field, then left-aligned in the icon colour for the
  // total. setNewTextFormat applies to text set afterwards.
  main.Set("format", New("TextFormat"));
  main.SetMember(Var("format"), "font", "_sans");
  main.SetMember(Var("format"), "size", 13);
  main.SetMember(Var("format"), "color", kTextColor);
  main.Set("field", CreateTextField(Bar(), "field", 10, 0, 9, 44, 22));
  const Expr field = Var("field");
  main.SetMember(field, "type", "input");
  // Digits only, at most four of them, so pages up to 9999 can be typed.
  main.SetMember(field, "restrict", "0-9");
  main.SetMember(field, "maxChars", 4);
  main.SetMember(field, "border", true);
  main.SetMember(field, "borderColor", kFieldBorder);
  main.SetMember(field, "background", true);
  main.SetMember(field, "backgroundColor", 0xffffff);
  main.SetMember(Var("format"), "align", "center");
  main.Do(field.Call("setNewTextFormat", {Var("format")}));
  main.Set("total", CreateTextField(Bar(), "total", 11, 0, 11, 60, 22));
  main.SetMember(Var("total"), "selectable", false);
  main.SetMember(Var("format"), "align", "left");
  main.SetMember(Var("format"), "color", kIconColor);
  main.Do(Var("total").Call("setNewTextFormat", {Var("format")}));
  main.SetMember(Var("total"), "text", "/ " + Var("count"));
}

void BuildInput(Block& main) {
  OnKey(main, "keys", [](Block& f, const Expr& code) {
    f.Do(Call("wake"));
    // In the page field keys type; Enter goes to the page.
    f.If(ToText(Var("Selection").Call("getFocus")) == ToText(Bar()["field"]), [&code](Block& t) {
      t.If(code == key::kEnter, [](Block& e) {
        e.Do(Call("go", {Bar()["field"]["text"], true}));
        e.Do(Var("Selection").Call("setFocus", {Null()}));
      });
      t.Return();
    });
    f.If(code == key::kRight || code == key::kDown || code == key::kPageDown || code == key::kSpace,
         [](Block& t) { t.Do(Call("next")); });
    f.If(code == key::kLeft || code == key::kUp || code == key::kPageUp,
         [](Block& t) { t.Do(Call("prev")); });
    f.If(code == key::kHome, [](Block& t) { t.Do(Call("go", {1, true})); });
    f.If(code == key::kEnd, [](Block& t) { t.Do(Call("go", {Var("count"), true})); });
  });
  OnMouseWheel(main, "wheel", [](Block& f, const Expr& delta) {
    f.Let("now", CallFunction("getTimer"));
    // Steps within 250 ms of the last accepted one are dropped.
    f.If(Var("now") - Var("lastWheel") < kWheelPauseMs, [](Block& t) { t.Return(); });
    f.Set("lastWheel", Var("now"));
    f.If(delta < 0, [](Block& t) { t.Do(Call("next")); }, [](Block& e) { e.Do(Call("prev")); });
  });
  // Depth 3 lies over the book at depth 2, so clicks on the pages reach it, and the arrow pointer
  // stays.
  main.Set("hit", CreateClip(Root(), "hit", kHitDepth));
  main.SetMember(Var("hit"), "useHandCursor", false);
  OnRelease(main, Var("hit"), [](Block& f) {
    f.If(Root()["_xmouse"] < Var("middle"), [](Block& t) { t.Do(Call("prev")); },
         [](Block& e) { e.Do(Call("next")); });
  });
  // The toolbar fades when the mouse rests away from it, and comes back
  // with the mouse or a key.
  main.Set("wake", Func({}, [](Block& f) {
    f.Set("lastMove", CallFunction("getTimer"));
    f.SetMember(Bar(), "_visible", true);
    f.SetMember(Bar(), "_alpha", 100);
  }));
  main.Set("mouse", New("Object"));
  main.SetMember(Var("mouse"), "onMouseMove", Func({}, [](Block& f) { f.Do(Call("wake")); }));
  main.Do(Var("Mouse").Call("addListener", {Var("mouse")}));
  // Runs at 30 frames a second. Once the mouse has rested 3 s more than 60 px below the top, alpha
  // falls 8 a frame, from 100 to at most 0 after 13 frames (about 0.43 s), and the bar is then
  // hidden.
  main.SetMember(Root(), "onEnterFrame", Func({}, [](Block& f) {
    f.If(CallFunction("getTimer") - Var("lastMove") < kFadeAfterMs ||
             Root()["_ymouse"] < kBarHeight + 20 || !Bar()["_visible"],
         [](Block& t) { t.Return(); });
    f.SetMember(Bar(), "_alpha", Bar()["_alpha"] - 8);
    f.If(Bar()["_alpha"] <= 0, [](Block& t) { t.SetMember(Bar(), "_visible", false); });
  }));
}

}  // namespace

bool WriteReaderMovie(const ReaderMovieSpec& spec, std::string* out, std::string* error) {
  // 1024 × 768 is only the starting stage; layout refits everything to the stage's current size.
  MovieWriter movie({.width = 1024, .height = 768, .frame_rate = 30, .background = Color::Rgb(kBackdrop)});
  ActionWriter actions;
  Block main(&actions);
  main.writer().Stop();
  // Only "zh-CN" in _root's language picks Chinese; any other value, or none, gives English.
  main.Set("language", Cond(Root()["language"] == "zh-CN", "zh-CN", "en"));
  main.Set("count", Cond(Var("language") == "zh-CN", spec.chinese_pages, spec.english_pages));
  main.Set("folder", MovieFolder() + "Pages/" + Var("language") + "/");
  main.Set("current", 1);
  main.Set("twoUp", false);
  main.Set("full", false);
  main.Set("lastWheel", 0);
  main.Set("lastMove", 0);
  main.Set("middle", 0);
  // Indexed by page number; a slot stays undefined until that page is requested.
  main.Set("pages", New("Array"));
  DefineHelpers(main);
  DefineBar(main);
  DefineLayout(main, spec);
  DefineTurns(main);

  // The backdrop is at depth 1, then the book, whose shadow clip at depth 1 lies below every page
  // clip.
  main.Do(CreateClip(Root(), "backdrop", kBackdropDepth));
  main.Do(CreateClip(Root(), "book", kBookDepth));
  main.Do(Root()["book"].Call("createEmptyMovieClip", {"shadow", 1}));
  main.Set("loader", New("MovieClipLoader"));
  main.Set("loads", New("Object"));
  // `content` is the loaded child clip; its parent page clip is marked ready, and layout runs
  // again.
  main.SetMember(Var("loads"), "onLoadInit", Func({"content"}, [](Block& f) {
                   f.SetMember(Var("content")["_parent"], "ready", true);
                   f.Do(Call("layout"));
                 }));
  main.Do(Var("loader").Call("addListener", {Var("loads")}));
  BuildToolbar(main);
  BuildInput(main);
  OnStageResize(main, "stage", [](Block& f) { f.Do(Call("layout")); });

  // The place kept from the last run, and the book's information.
  AddCallback(main, "SendBookMark", Func({"mark"}, [](Block& f) {
                f.Let("text", ToText(Var("mark")));
                f.If(Var("text").Call("substr", {0, 5}) == "page=", [](Block& t) {
                  t.Do(Call("go", {Var("text").Call("substr", {5}), false}));
                });
              }));
  // The first layout requests page 1 and its neighbours, and wake starts the idle clock. The host
  // is then asked for the book's information and the kept place, which comes back through
  // SendBookMark.
  main.Do(Call("layout"));
  main.Do(Call("wake"));
  FsCommand(main, "getInfo", "");
  main.Do(ExternalCall("GetBookMark"));
  movie.root().Actions(actions).ShowFrame();
  return movie.Finish(MovieWriter::Compression::kZlib, out, error);
}

}  // namespace demo
