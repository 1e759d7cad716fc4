// SPDX-License-Identifier: MIT
// The import dialog of a shelf without pages: it imports the given containers
// and folders for the signed-in user with the import model, draws the
// progress on a terminal stream and prints message 62009 for the files that
// failed. While the import thread works, the main thread's message loop runs
// a nested level, so later starts and quit requests are still handled; a quit
// stops the import after the file being registered.
//
// Tied to the main thread (the one whose queue `loop` reads). `loop` and
// `out` must outlive the dialog.
#ifndef VELLUM_SHELF_TERMINAL_IMPORT_DIALOG_H_
#define VELLUM_SHELF_TERMINAL_IMPORT_DIALOG_H_

#include <ostream>

#include "platform/message_loop.h"
#include "shelf/shelf_services.h"

namespace shelf {

class TerminalImportDialog : public BookImportDialog {
 public:
  TerminalImportDialog(platform::MessageLoop* loop, std::ostream& out)
      : loop_(loop), out_(out) {}

  // Returns once the import has finished, at once when `uid` is empty or the
  // paths hold no container.
  void Run(std::string_view uid, const std::vector<std::string>& paths) override;
  void set_report(std::ostream* report) override { report_ = report; }

 private:
  std::ostream* report_ = nullptr;
  platform::MessageLoop* const loop_;
  std::ostream& out_;
};

}  // namespace shelf

#endif  // VELLUM_SHELF_TERMINAL_IMPORT_DIALOG_H_
