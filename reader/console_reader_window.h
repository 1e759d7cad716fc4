// SPDX-License-Identifier: MIT
// The reader window of a build without the reader's pages: it opens the book
// on a worker thread while the main thread waits, then announces the command
// server's address ("http://127.0.0.1:PORT/") and the book's first page
// ("/1/<book id>/<first content>", "/" between folders) on standard output and runs the main
// thread's message loop until the program is told to quit. Tied to the main
// thread.
#ifndef VELLUM_READER_CONSOLE_READER_WINDOW_H_
#define VELLUM_READER_CONSOLE_READER_WINDOW_H_

#include <cstdio>

#include "platform/message_loop.h"
#include "reader/reader_app.h"

namespace reader {

class ConsoleReaderWindow : public ReaderWindow {
 public:
  // REQUIRES: `loop` and `out` outlive the window.
  explicit ConsoleReaderWindow(platform::MessageLoop* loop, FILE* out = stdout)
      : loop_(loop), out_(out) {}

  void RunWaiting(const std::function<void()>& open) override;
  void Run(const std::string& server_address, const BookInformation& book) override;

 private:
  platform::MessageLoop* loop_;
  FILE* out_;
};

}  // namespace reader

#endif  // VELLUM_READER_CONSOLE_READER_WINDOW_H_
