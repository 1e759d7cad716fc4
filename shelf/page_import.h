// SPDX-License-Identifier: MIT
// The import dialog of the shelf page: imports the containers the page
// uploaded (or dropped paths) for the signed-in user with the import model,
// and reports its progress and end to the page as channel calls:
//
//   importProgress {batch, done, total, file}
//   importEnd      {batch, result: "ok"|"cancel", imported, failed: [{file, reason}]}
//
// Uploaded files stay where the upload put them (below the book folder):
// they are the books' files from now on; the files that failed are removed.
//
// Start, Stop and TakeEnded belong to the window's thread; the import runs on
// the model's thread, which calls `wake` once it has ended. The channel must
// outlive the object.
#ifndef VELLUM_SHELF_PAGE_IMPORT_H_
#define VELLUM_SHELF_PAGE_IMPORT_H_

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bookfile/book_folders.h"
#include "bookfile/import_book_model.h"
#include "cmdserver/page_channel.h"

namespace shelf {

class PageImport : private bookfile::ImportBookModel::Listener {
 public:
  PageImport(cmdserver::PageChannel* channel, bookfile::BookFolders folders,
             std::function<void()> wake);
  ~PageImport() override;

  // Imports `paths` for `uid` as run `batch`; `uploaded` says whether the
  // files are the page's uploads (removed when they fail). False when an
  // import runs already or nothing was given (the page is told at once).
  bool Start(const std::string& uid, const std::string& batch, std::vector<std::string> paths,
             bool uploaded);
  // Stops after the file being imported.
  void Stop();
  bool running() const { return model_ != nullptr; }
  // Once the import has ended: whether it ended with OK (it was not
  // stopped); std::nullopt while it runs or when none ran.
  std::optional<bool> TakeEnded();

 private:
  void ImportStarted(size_t total) override;
  void FileStarted(size_t row, const std::string& path) override;
  void Progress(size_t position) override;
  void ImportFailed(const std::vector<std::string>& failed) override;
  void ImportFinished() override;

  cmdserver::PageChannel* const channel_;
  const bookfile::BookFolders folders_;
  const std::function<void()> wake_;
  // Fixed while an import runs.
  std::string batch_;
  std::vector<std::string> paths_;
  bool uploaded_ = false;
  std::unique_ptr<bookfile::ImportBookModel> model_;
  // Written by the import thread.
  std::atomic<size_t> total_{0};
  std::atomic<size_t> current_{0};
  std::vector<std::string> failed_;  // set before ImportFinished
  std::atomic<bool> ended_{false};
  std::atomic<bool> stopped_{false};
};

// The name a page showed for `path`: an uploaded file's own name, else the
// path's last part.
std::string ShownFileName(const std::string& path);

}  // namespace shelf

#endif  // VELLUM_SHELF_PAGE_IMPORT_H_
