// SPDX-License-Identifier: MIT
#include "shelf/terminal_import_dialog.h"

#include <atomic>
#include <memory>

#include "bookfile/book_folders.h"
#include "bookfile/book_registrar.h"
#include "bookfile/import_book_model.h"
#include "bookfile/import_progress_printer.h"

namespace shelf {
namespace {

// Message 0 does nothing but wake the main thread's loop.
constexpr uint32_t kWakeMessage = 0;

// The terminal printer, which also tells the main thread when the import has
// ended. Called on the import thread.
class WakingPrinter final : public bookfile::ImportBookModel::Listener {
 public:
  // `echo`, when given, gets the same drawing (a later start's terminal).
  WakingPrinter(std::ostream& out, std::ostream* echo, uint32_t main_thread)
      : printer_(out, platform::CurrentUserLanguage()), main_thread_(main_thread) {
    if (echo)
      echo_ = std::make_unique<bookfile::ImportProgressPrinter>(*echo,
                                                                platform::CurrentUserLanguage());
  }

  void ImportStarted(size_t total) override {
    printer_.ImportStarted(total);
    if (echo_) echo_->ImportStarted(total);
  }
  void FileStarted(size_t row, const std::string& path) override {
    printer_.FileStarted(row, path);
    if (echo_) echo_->FileStarted(row, path);
  }
  void Progress(size_t position) override {
    printer_.Progress(position);
    if (echo_) echo_->Progress(position);
  }
  void ImportFailed(const std::vector<std::string>& failed) override {
    printer_.ImportFailed(failed);
    if (echo_) echo_->ImportFailed(failed);
  }
  void ImportFinished() override {
    printer_.ImportFinished();
    if (echo_) echo_->ImportFinished();
    ended_ = true;
    platform::PostToThread(main_thread_, {kWakeMessage, 0, 0});
  }

  bool ended() const { return ended_.load(); }

 private:
  bookfile::ImportProgressPrinter printer_;
  std::unique_ptr<bookfile::ImportProgressPrinter> echo_;
  const uint32_t main_thread_;
  std::atomic<bool> ended_{false};
};

}  // namespace

void TerminalImportDialog::Run(std::string_view uid, const std::vector<std::string>& paths) {
  WakingPrinter printer(out_, report_, loop_->thread_id());
  const bookfile::BookFolders folders = bookfile::BookFolders::Current();
  bookfile::ImportBookModel model(std::string(uid), {}, paths,
                                 bookfile::BookFileRegistrars(folders), &printer);
  if (model.Open() != bookfile::ImportBookModel::OpenResult::kAutomaticImport) return;
  loop_->RunUntil([&printer] { return printer.ended(); });
  // A quit ended the wait early: stop after the current file and wait for it.
  model.Cancel();
  model.WaitUntilFinished();
}

}  // namespace shelf
