// SPDX-License-Identifier: MIT
// The reader's window on its pages: the waiting page (ui/reader/waiting.html)
// while the book opens on a worker thread, then the book's page
// (ui/reader/reader.html), in one window on a surface (ui/window/). It talks
// to its pages only through page channels, so it does not know whether a
// page, a test or a terminal is at the other end; the addresses are always
// printed, after the server's own ("http://127.0.0.1:PORT/"):
//
//   Waiting at http://127.0.0.1:PORT/0/ui/reader/waiting.html?launch=CODE
//   Reader at http://127.0.0.1:PORT/0/ui/reader/reader.html?book=ID&content=NAME&launch=CODE
//   Book at http://127.0.0.1:PORT/1/<book id>/<first content>
//
// The waiting page is told to go on to the book's page ("navigate"), so one
// browser window serves both. Of the book page's Flash commands it takes
// "getInfo" (the book information document as the variable "BookInfo"),
// "Minimize" and "velclose"; the rest belongs to the reader window's own
// behaviour. Without page channels only the addresses are printed.
//
// Tied to the main thread (the one whose queue `loop` reads). The loop, the
// surface and `out` outlive the window.
#ifndef VELLUM_READER_PAGE_READER_WINDOW_H_
#define VELLUM_READER_PAGE_READER_WINDOW_H_

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cmdserver/page_channel.h"
#include "platform/message_loop.h"
#include "reader/reader_app.h"
#include "ui/window/window_surface.h"

namespace reader {

inline constexpr std::string_view kWaitingPagePath = "/0/ui/reader/waiting.html";
inline constexpr std::string_view kReaderPagePath = "/0/ui/reader/reader.html";

class PageReaderWindow : public ReaderWindow {
 public:
  // The waiting window's size.
  static constexpr int kWaitingWidth = 210;
  static constexpr int kWaitingHeight = 211;

  PageReaderWindow(platform::MessageLoop* loop, ui::WindowSurface* surface, FILE* out = stdout)
      : loop_(loop), surface_(surface), out_(out) {}

  void RunWaiting(const ReaderPages& pages, const std::function<void()>& open) override;
  void Run(const ReaderPages& pages, const BookInformation& book) override;
  // Closes the window and lets its channels go; Run ends with it, and a
  // start-up that ends before Run must call it while the channels still
  // exist.
  void Close();

  // The book page's size for a page size from the book's header, on a screen
  // of `screen` (unknown: 1024 x 768).
  static ui::WindowRect BookWindowSize(int cx, int cy, std::optional<ui::WindowRect> screen);

 private:
  // A new channel for the page of `window`, reachable through the server's
  // channels; null without them.
  std::shared_ptr<cmdserver::PageChannel> Attach(const char* window);
  void Detach(std::shared_ptr<cmdserver::PageChannel>* channel);
  // The full address of `page_path` with a launch code for `channel`.
  std::string PageAddress(const cmdserver::PageChannel& channel, std::string_view page_path,
                          std::string_view query = {});
  // Handles what the pages posted; false once the window is to close.
  bool HandleEvents(const BookInformation* book);
  void HandleScreen(const cmdserver::PageEvent& event);
  void Print(const char* what, const std::string& address);

  platform::MessageLoop* const loop_;
  ui::WindowSurface* const surface_;
  FILE* const out_;
  ReaderPages pages_;
  std::shared_ptr<cmdserver::PageChannel> waiting_;
  std::shared_ptr<cmdserver::PageChannel> reader_;
  std::optional<ui::WindowRect> screen_;
  ui::WindowRect rect_;
};

}  // namespace reader

#endif  // VELLUM_READER_PAGE_READER_WINDOW_H_
