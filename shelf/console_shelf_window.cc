// SPDX-License-Identifier: MIT
#include "shelf/console_shelf_window.h"

#include "shelf/shelf_app.h"

namespace shelf {

void ConsoleShelfWindow::Run(ShelfApp& app) {
  if (close_requested_) return;
  fprintf(out_, "http://127.0.0.1:%d/\n", app.port());
  fflush(out_);
  app_ = &app;
  ready_ = true;
  app.StartTokenRefresh();
  app.StartUsageReport();
  depth_ = loop_->depth() + 1;
  loop_->Run();
  depth_ = 0;
  app.SaveLastUser();
  app_ = nullptr;
}

void ConsoleShelfWindow::RequestClose() {
  close_requested_ = true;
  if (depth_ != 0 && loop_->depth() == depth_) loop_->EndRun(0);
}

void ConsoleShelfWindow::OnThreadMessage(const platform::ThreadMessage& message) {
  if (message.message == kChangeUserMessage && app_) app_->ChangeUser();
  if (message.message == kDownloadFailedMessage && download_failures_)
    download_failures_->ShowPending();
}

}  // namespace shelf
