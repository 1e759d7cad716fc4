// SPDX-License-Identifier: MIT
// Prepares a book's Flash movie for playing in the reader's page: the page's
// player can call functions a movie registered (external-interface
// callbacks) but has nothing like the desktop Flash control's SetVariable
// and TGotoFrame. AddMovieBridge gives the movie both, by adding a small
// action block (the bridge) to its first frame, on the bytes being served:
// the book file itself is never changed.
//
// The bridge registers two callbacks on the movie's main timeline (_root):
//
//   "VellumSetVariable"(name, value)
//       What the control's SetVariable(name, value) does: the value, as a
//       text, is set as ActionSetVariable sets it with the main timeline as
//       the current target. "BookInfo" is _root's variable; "path:var",
//       "/path:var" and "_level0.path.var" name a variable of another clip.
//
//   "VellumGotoFrame"(target, frame)
//       What the control's TGotoFrame(target, frame) does: `frame` counts
//       from 0; the clip at `target` ("PageCtrl", "/PageCtrl",
//       "_level0.PageCtrl", ...) goes to that frame and stops there, as
//       ActionSetTarget followed by ActionGotoFrame makes it (the bridge uses
//       ActionSetTarget2 and ActionGotoFrame2, which take their operands from
//       the stack, with the frame counted from 1). A target that names no
//       movie clip changes nothing.
//
// The block uses ActionDefineFunction2 and flash.external.ExternalInterface;
// the player that serves the movie in the page runs them whatever version
// the movie's header gives.
//
// Movies for the ActionScript 3 machine (FileAttributes with the
// ActionScript3 flag) run no such actions: they are returned unchanged,
// not bridged.
//
// The movie may be stored as "FWS" (uncompressed), "CWS" (zlib) or "ZWS"
// (LZMA); the bridged movie is always returned uncompressed ("FWS", same
// version) with the header's file length set to the new length.
//
// Stateless; thread-safe.
#ifndef VELLUM_BOOKFILE_MOVIE_BRIDGE_H_
#define VELLUM_BOOKFILE_MOVIE_BRIDGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace bookfile {

// The largest movie, uncompressed, that AddMovieBridge takes: a header that
// declares more is refused before anything is decompressed, so a few bytes
// of compressed data cannot make the server fill its memory.
inline constexpr uint32_t kMaxMovieLength = 64u << 20;

// True when `bytes` start like a Flash movie ("FWS", "CWS" or "ZWS").
bool IsMovie(std::string_view bytes);

struct ServedMovie {
  std::string bytes;     // the movie to serve
  bool bridged = false;  // false for an ActionScript 3 movie, returned as it was
};

// Reads `movie` and fills `*served`. False, with `*error` saying why, when the
// bytes are not a movie this reads: an unknown signature, a header that
// declares more than kMaxMovieLength, compressed data that is damaged or
// shorter or longer than the header says, or a tag that runs past the end.
bool AddMovieBridge(std::string_view movie, ServedMovie* served, std::string* error);

// The bridge's action records, as they stand in its DoAction tag (ending
// with the end-of-actions byte).
std::string_view MovieBridgeActions();

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_MOVIE_BRIDGE_H_
