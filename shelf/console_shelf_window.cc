// SPDX-License-Identifier: MIT
#include "shelf/console_shelf_window.h"

#include "shelf/shelf_app.h"
#include "shelf/window_message.h"

namespace shelf {

void ConsoleShelfWindow::Run(ShelfApp& app) {
  // A RequestClose that came before Run means nothing is printed and no refresh, report or update
  // check is started.
  if (close_requested_) return;
  fprintf(out_, "http://127.0.0.1:%d/\n", app.port());
  fflush(out_);
  app_ = &app;
  ready_ = true;
  app.StartTokenRefresh();
  app.StartUsageReport();
  if (update_offer_)
    update_offer_->StartCheck(app.read_only_mode(), app.updater_busy(), app.install_directory());
  // Records the level the loop is about to run at (one above the current level), so RequestClose
  // ends only this loop and not a nested one.
  depth_ = loop_->depth() + 1;
  loop_->Run();
  depth_ = 0;
  // app_ is cleared after saving, so thread messages handled later no longer reach the app.
  app.SaveLastUser();
  app_ = nullptr;
}

void ConsoleShelfWindow::RequestClose() {
  close_requested_ = true;
  // A close that arrives while a deeper nested loop is running leaves that loop running;
  // close_requested_ still stays set.
  if (depth_ != 0 && loop_->depth() == depth_) loop_->EndRun(0);
}

void ConsoleShelfWindow::OnThreadMessage(const platform::ThreadMessage& message) {
  const std::optional<WindowMessage> kind = WindowMessageOf(message);
  if (kind == WindowMessage::kChangeUser && app_) app_->ChangeUser();
  if (kind == WindowMessage::kDownloadFailed && download_failures_)
    download_failures_->ShowPending();
  // run_at_exit is read before the update handlers and written back after them, so either handler
  // can change it in place.
  if (update_offer_ && app_) {
    bool run_at_exit = app_->run_updater_on_exit();
    if (kind == WindowMessage::kUpdateStaged) update_offer_->OnUpdateStaged(&run_at_exit);
    if (kind == WindowMessage::kRunUpdater)
      update_offer_->OnClick(&run_at_exit, app_->install_directory());
    app_->set_run_updater_on_exit(run_at_exit);
  }
}

void ConsoleShelfWindow::ShowUpdateOffer(const std::string& title, const std::string& text) {
  fprintf(out_, "%s: %s\n", title.c_str(), text.c_str());
  fflush(out_);
}

}  // namespace shelf
