// SPDX-License-Identifier: MIT
#include "reader/console_reader_window.h"

#include <atomic>
#include <thread>

#include "platform/thread_message.h"

namespace reader {

// `open` runs on a worker thread while the main thread's loop keeps handling messages. The worker
// sets `done` before it posts the wake message, so the loop's check sees the new value when it
// wakes. The join comes before returning, which keeps the captured references alive while the
// worker uses them.
void ConsoleReaderWindow::RunWaiting(const std::function<void()>& open) {
  std::atomic<bool> done{false};
  uint32_t main_thread = loop_->thread_id();
  std::thread worker([&open, &done, main_thread] {
    open();
    done = true;
    platform::PostToThread(main_thread, {0, 0, 0});  // wakes the waiting loop
  });
  loop_->RunUntil([&done] { return done.load(); });
  worker.join();
}

// Nothing is printed if a quit already arrived. Otherwise the first line is the server's address
// and the second is the book's first page, with each backslash of `first_content` turned into "/".
void ConsoleReaderWindow::Run(const std::string& server_address, const BookInformation& book) {
  if (loop_->quit_received()) return;
  std::string page = book.first_content;
  for (char& c : page) {
    if (c == '\\') c = '/';
  }
  fprintf(out_, "%s/\n%s/1/%s/%s\n", server_address.c_str(), server_address.c_str(),
          book.book_id.c_str(), page.c_str());
  fflush(out_);
  loop_->Run();
}

}  // namespace reader
