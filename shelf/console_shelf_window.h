// SPDX-License-Identifier: MIT
// The shelf window of a build without the shelf's pages: it announces the
// command server's address on standard output ("http://127.0.0.1:PORT/") and
// runs the main thread's message loop until it is asked to close or the
// program is told to quit. It has no movie, so it counts as ready once it
// runs: it then starts the token refresh and the usage report, takes the
// reader's change of user (message 2028) and records the last user when it
// closes. Tied to the main thread.
#ifndef VELLUM_SHELF_CONSOLE_SHELF_WINDOW_H_
#define VELLUM_SHELF_CONSOLE_SHELF_WINDOW_H_

#include <atomic>
#include <cstdio>

#include "platform/message_loop.h"
#include "shelf/download_failure_notices.h"
#include "shelf/shelf_services.h"

namespace shelf {

class ConsoleShelfWindow : public MainWindow {
 public:
  // REQUIRES: `loop` and `out` outlive the window.
  explicit ConsoleShelfWindow(platform::MessageLoop* loop, FILE* out = stdout)
      : loop_(loop), out_(out) {}

  void Run(ShelfApp& app) override;
  void BringToFront() override {}
  // A close asked for before Run makes Run return at once.
  void RequestClose() override;
  // Message 2028 changes the user; message 2024 shows the failed download
  // requests.
  void OnThreadMessage(const platform::ThreadMessage& message) override;
  bool MovieReady() const override { return ready_; }

  // REQUIRES: `notices` outlives the window.
  void set_download_failures(DownloadFailureNotices* notices) { download_failures_ = notices; }

 private:
  platform::MessageLoop* loop_;
  FILE* out_;
  ShelfApp* app_ = nullptr;  // while Run runs
  std::atomic<bool> ready_{false};
  int depth_ = 0;  // the loop level Run runs, 0 when it does not run
  bool close_requested_ = false;
  DownloadFailureNotices* download_failures_ = nullptr;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_CONSOLE_SHELF_WINDOW_H_
