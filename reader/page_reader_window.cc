// SPDX-License-Identifier: MIT
#include "reader/page_reader_window.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>

#include "bookfile/ascii_text.h"
#include "common/codecs.h"
#include "common/json_text.h"
#include "platform/thread_message.h"

namespace reader {
namespace {

// A message with number 0 only wakes the main thread's loop.
constexpr uint32_t kWakeMessage = 0;
// Size used when the header's page size is too small, cut down to the screen when the screen is
// known.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
// Below this, a header's page size does not count.
constexpr int kSmallestPage = 50;
// Room the book page keeps around the book's own pages.
constexpr int kPageMargin = 100;

// The digits at the start of `text` are read, so "12px" gives 12. Text with no leading digits, an
// empty string, or a value that does not fit leaves 0, which the callers treat as unknown.
int Number(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

// Both channels are let go before the surface closes. Detach does nothing for a channel that is
// already gone, so calling Close a second time does not repeat the detach.
void PageReaderWindow::Close() {
  Detach(&waiting_);
  Detach(&reader_);
  surface_->Close();
}

// For example, a 600 x 800 page on a 1920 x 1080 screen gives 700 x 900 at (610, 90). A 40 x 800
// page falls back to 1024 x 768 at (448, 156). Without a screen, left and top keep the rect's own
// values.
ui::WindowRect PageReaderWindow::BookWindowSize(int cx, int cy,
                                                std::optional<ui::WindowRect> screen) {
  ui::WindowRect rect;
  if (cx < kSmallestPage || cy < kSmallestPage) {
    rect.width = screen ? std::min(screen->width, kDefaultWidth) : kDefaultWidth;
    rect.height = screen ? std::min(screen->height, kDefaultHeight) : kDefaultHeight;
  } else {
    rect.width = cx + kPageMargin;
    rect.height = cy + kPageMargin;
  }
  if (screen) {
    rect.left = screen->left + (screen->width - rect.width) / 2;
    rect.top = screen->top + (screen->height - rect.height) / 2;
  }
  return rect;
}

// Each event the page posts wakes the main thread's loop, so that RunUntil runs HandleEvents
// again. The thread id is captured by value because the callback may run on another thread.
std::shared_ptr<cmdserver::PageChannel> PageReaderWindow::Attach(const char* window) {
  if (!pages_.channels) return nullptr;
  auto channel = std::make_shared<cmdserver::PageChannel>(window);
  channel->set_on_event([thread = loop_->thread_id()] {
    platform::PostToThread(thread, {kWakeMessage, 0, 0});
  });
  pages_.channels->Attach(channel);
  return channel;
}

// This is only reached with a non-null channel, and Attach makes one only when `pages_.channels`
// exists. Resetting the pointer makes a later call a no-op.
void PageReaderWindow::Detach(std::shared_ptr<cmdserver::PageChannel>* channel) {
  if (!*channel) return;
  (*channel)->Close();
  pages_.channels->Detach(*channel);
  channel->reset();
}

std::string PageReaderWindow::PageAddress(const cmdserver::PageChannel& channel,
                                          std::string_view page_path, std::string_view query) {
  std::string path(page_path);
  if (!query.empty()) path += "?" + std::string(query);
  // With a query, the launch code would otherwise follow a second "?". For example,
  // "...reader.html?book=7&content=a?launch=C" becomes "...&launch=C".
  std::string address = pages_.channels->LaunchAddress(channel, path);
  // The channel's address puts its code after a "?" of its own.
  if (!query.empty()) address.replace(address.find("?launch="), 1, "&");
  return pages_.server_address + address;
}

void PageReaderWindow::Print(const char* what, const std::string& address) {
  std::fprintf(out_, "%s at %s\n", what, address.c_str());
  std::fflush(out_);
}

// The server's address is printed first. The waiting page then opens at 210 x 211 in the corner,
// and HandleScreen centres it once the page reports its screen. While the worker runs `open`, each
// wake drains the waiting page's events. Here `reader_` is still null, so HandleEvents only
// handles screen reports.
void PageReaderWindow::RunWaiting(const ReaderPages& pages, const std::function<void()>& open) {
  pages_ = pages;
  std::fprintf(out_, "%s/\n", pages_.server_address.c_str());
  std::fflush(out_);
  waiting_ = Attach("waiting");
  if (waiting_) {
    std::string address = PageAddress(*waiting_, kWaitingPagePath);
    Print("Waiting", address);
    rect_ = {0, 0, kWaitingWidth, kWaitingHeight};
    surface_->Open(address, rect_);
  }

  std::atomic<bool> done{false};
  // `done` is set before the wake message is posted, so the loop's check sees it. The join keeps
  // `open` and `done` alive until the worker ends.
  std::thread worker([&open, &done, thread = loop_->thread_id()] {
    open();
    done = true;
    platform::PostToThread(thread, {kWakeMessage, 0, 0});
  });
  loop_->RunUntil([this, &done] {
    HandleEvents(nullptr);
    return done.load();
  });
  worker.join();
}

void PageReaderWindow::Run(const ReaderPages& pages, const BookInformation& book) {
  pages_ = pages;
  // A quit that came during the waiting phase ends Run before any channel is attached. The waiting
  // channel is left for Close to release.
  if (loop_->quit_received()) return;
  std::string content = book.first_content;
  std::replace(content.begin(), content.end(), '\\', '/');
  reader_ = Attach("reader");
  if (reader_) {
    // The book id and content name are form-encoded, so characters such as "&" or "=" in them
    // cannot split the query.
    std::string query = "book=" + common::UrlEncodeForm(book.book_id) +
                        "&content=" + common::UrlEncodeForm(content);
    std::string address = PageAddress(*reader_, kReaderPagePath, query);
    Print("Reader", address);
    rect_ = BookWindowSize(book.cx, book.cy, screen_);
    // A waiting page goes on to the book (one browser window serves both),
    // also one opened by hand that has not connected yet.
    if (waiting_) {
      // The waiting page is sent only the path part of the address, without the server's prefix.
      waiting_->Call("navigate", common::JsonObject().Text(
                                     "address", address.substr(pages_.server_address.size())));
    }
    // If the waiting window is still open, it is resized to the book's size instead of opening a
    // second window. If it has already closed, a new window opens at the book's address.
    if (waiting_ && surface_->State() != ui::SurfaceState::kClosed) {
      surface_->SetBounds(rect_);
    } else {
      surface_->Open(address, rect_);
    }
  }
  // The Book line is printed even without page channels.
  Print("Book", pages_.server_address + "/1/" + book.book_id + "/" + content);
  // The loop runs until a "velclose" command makes HandleEvents return false. Close then releases
  // the channels and the window.
  loop_->RunUntil([this, &book] { return !HandleEvents(&book); });
  Close();
}

// The waiting page's events other than "screen" are drained and dropped. Without a reader channel
// this returns true, so the window stays open. Every queued event is handled even after
// "velclose", and the false result comes once the queue is empty.
bool PageReaderWindow::HandleEvents(const BookInformation* book) {
  if (waiting_) {
    while (std::optional<cmdserver::PageEvent> event = waiting_->Next()) {
      if (event->name == "screen") HandleScreen(*event);
    }
  }
  if (!reader_) return true;
  bool keep_open = true;
  while (std::optional<cmdserver::PageEvent> event = reader_->Next()) {
    // The "open" event means the reader page has loaded in the same browser window, so the waiting
    // channel is no longer needed.
    if (event->name == "open") {
      // The book's page has taken over from the waiting page.
      Detach(&waiting_);
    } else if (event->name == "screen") {
      HandleScreen(*event);
    } else if (event->name == "flash") {
      const std::string command = event->Get("command");
      // "getInfo" must match exactly, while the other two commands ignore case. With a null book,
      // as during the waiting phase, "getInfo" is ignored.
      if (command == "getInfo" && book) {
        std::string document = common::AnsiToUtf8(book->document);
        // Line breaks and tabs are removed before the document is passed to the page as a
        // variable.
        std::erase_if(document, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
        reader_->Call("SetVariable",
                      common::JsonObject().Text("name", "BookInfo").Text("value", document));
      } else if (bookfile::EqualsIgnoreCase(command, "Minimize")) {
        surface_->Minimize();
      } else if (bookfile::EqualsIgnoreCase(command, "velclose")) {
        keep_open = false;
      }
    }
  }
  return keep_open;
}

// Reports with a missing or non-positive size are ignored. Only the first valid report moves the
// window, centring the current `rect_`; for example, a 210 x 211 window on 1920 x 1080 moves to
// (855, 434). Later reports only update `screen_`, which Run then uses to size the book window.
void PageReaderWindow::HandleScreen(const cmdserver::PageEvent& event) {
  const int width = Number(event.Get("width"));
  const int height = Number(event.Get("height"));
  if (width <= 0 || height <= 0) return;
  const bool first = !screen_;
  screen_ = ui::WindowRect{0, 0, width, height};
  if (!first) return;
  // The window opens in the middle of the screen.
  rect_.left = (width - rect_.width) / 2;
  rect_.top = (height - rect_.height) / 2;
  surface_->SetBounds(rect_);
}

}  // namespace reader
