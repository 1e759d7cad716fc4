// SPDX-License-Identifier: MIT
#include "bookfile/import_book_model.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bookfile/book_file_search.h"
#include "common/file_routines.h"
#include "platform/file_system.h"

namespace bookfile {
namespace {

// Divides the byte count by 1048576 (2^20), so a 3,145,728-byte file reads "3.00 M". A path whose
// size cannot be read gets an empty text, which is how a chosen missing file shows in its row.
std::string SizeText(const std::string& path) {
  std::optional<uint64_t> size = platform::FileSize(path);
  if (!size) return "";
  char text[32];
  snprintf(text, sizeof text, "%.2f M", static_cast<double>(*size) / 1048576.0);
  return text;
}

}  // namespace

ImportBookModel::ImportBookModel(std::string user_id, std::vector<std::string> folders,
                                 std::vector<std::string> files, RegistrarFactory make_registrar,
                                 Listener* listener)
    : user_id_(std::move(user_id)),
      folders_(std::move(folders)),
      files_(std::move(files)),
      make_registrar_(std::move(make_registrar)),
      listener_(listener) {}

// Setting the stop flag before joining makes a running RunImport leave its loop after the file it
// is registering and then call Finish. The join therefore waits for that file, and the listener is
// still called during the wait.
ImportBookModel::~ImportBookModel() {
  stop_requested_ = true;
  if (import_thread_.joinable()) import_thread_.join();
}

// The size is read once, when the row is added, not again when the import runs.
void ImportBookModel::AddRow(const std::string& path) { rows_.push_back({path, SizeText(path)}); }

// A missing user ends at once, before any search. Given files are listed first in their given
// order, then the folders' finds; row order is import order.
ImportBookModel::OpenResult ImportBookModel::Open() {
  if (user_id_.empty()) return OpenResult::kClose;
  std::vector<std::string> found;
  for (const std::string& path : files_) {
    switch (common::GetPathKind(path)) {
      case common::PathKind::kFile: found.push_back(path); break;
      // A folder named among the files (a dropped folder, a folder on the
      // command line) is searched rather than failing as a broken container.
      case common::PathKind::kFolder: FindBookFiles(path, &found); break;
      // A missing path is dropped silently: it never becomes a row, so it can never be reported as
      // failed.
      case common::PathKind::kMissing: break;
    }
  }
  // A folder entry that names a file or nothing adds no rows, so it ends in kClose unless
  // something else was found.
  for (const std::string& folder : folders_)
    if (common::GetPathKind(folder) == common::PathKind::kFolder) FindBookFiles(folder, &found);
  for (const std::string& path : found) AddRow(path);

  // Only files that exist count: a list of missing paths would otherwise start
  // an automatic import with nothing to do, which never finishes.
  if (!rows_.empty()) {
    // Only Open sets automatic_ and nothing resets it, so for this model DeleteRows stays refused
    // and Cancel keeps returning false even after the import ends.
    automatic_ = true;
    StartImport();
    return OpenResult::kAutomaticImport;
  }
  // Reached with no rows: if nothing was given the user picks files; if paths were given but none
  // led to a container, the dialog closes.
  return folders_.empty() && files_.empty() ? OpenResult::kWaitForUser : OpenResult::kClose;
}

// Each path is checked against rows_, which grows inside the loop, so duplicates within one call
// are dropped too: {a, gone, a} adds two rows.
bool ImportBookModel::AddChosenFiles(const std::vector<std::string>& paths) {
  if (busy_) return false;
  for (const std::string& path : paths) {
    bool listed = std::any_of(rows_.begin(), rows_.end(),
                              [&](const Row& row) { return row.path == path; });
    if (!listed) AddRow(path);
  }
  return true;
}

// Indexes are deduplicated and erased from the highest down, so an erase never shifts a row still
// to be erased. Out-of-range indexes are ignored: {1, 7} on two rows removes only row 1.
bool ImportBookModel::DeleteRows(const std::vector<size_t>& indexes) {
  if (automatic_ || busy_) return false;
  std::vector<size_t> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    if (*it < rows_.size()) rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(*it));
  return true;
}

ImportBookModel::StartResult ImportBookModel::StartImport() {
  // Checked before failed_ is cleared, so a refused start leaves the running import's failures in
  // place. The user check comes after the clear, so a missing user still empties the list.
  if (busy_) return StartResult::kNotStarted;
  {
    std::lock_guard<std::mutex> hold(failed_mutex_);
    failed_.clear();
  }
  if (user_id_.empty()) return StartResult::kNotStarted;
  std::vector<std::string> files;
  // The thread gets its own copy of the paths and never reads rows_. AddChosenFiles and DeleteRows
  // refuse changes while busy_ is set.
  for (const Row& row : rows_) files.push_back(row.path);
  if (files.empty()) return StartResult::kEmptyList;

  // Assigning a new thread to a still-joinable std::thread would call std::terminate, so a
  // finished earlier run is joined first.
  if (import_thread_.joinable()) import_thread_.join();  // a finished earlier import
  stop_requested_ = false;
  finished_ = false;
  // busy_ is set before the thread exists, so a second StartImport made right away is refused.
  busy_ = true;
  import_thread_ = std::thread(&ImportBookModel::RunImport, this, std::move(files));
  return StartResult::kStarted;
}

void ImportBookModel::RunImport(std::vector<std::string> files) {
  listener_->ImportStarted(files.size());
  std::vector<std::string> failed;
  // Each failure goes into two lists: the local one is passed to ImportFailed without locking, and
  // failed_ is guarded so that failed() can read it from the window thread.
  auto fail = [&](const std::string& path) {
    failed.push_back(path);
    std::lock_guard<std::mutex> hold(failed_mutex_);
    failed_.push_back(path);
  };
  {
    std::unique_ptr<Registrar> registrar = make_registrar_();
    for (size_t j = 0; j < files.size(); ++j) {
      listener_->FileStarted(j, files[j]);
      if (!registrar->Register(files[j])) fail(files[j]);
      // The stop is checked after Register, so the current file is always finished and any failure
      // it has is recorded. Progress is skipped for that file, which gives "file 0" followed
      // directly by "failed 1".
      if (stop_requested_) break;
      listener_->Progress(j + 1);
    }
    // Finish runs after a stop as well, and the paths it returns go after the per-file failures. A
    // path can appear twice if Register rejected it and Finish also returns it.
    for (const std::string& path : registrar->Finish()) fail(path);
  }  // the registrar lets go of the library before the run is reported done
  if (!failed.empty()) listener_->ImportFailed(failed);
  listener_->ImportFinished();
  // busy_ and finished_ change only after ImportFinished has returned, so a window that polls
  // finished() sees every listener call already made.
  busy_ = false;
  finished_ = true;
}

// The flag is set even during an automatic import; only the return value differs. When no import
// is running it has no effect, because StartImport clears it.
bool ImportBookModel::Cancel() {
  stop_requested_ = true;
  return !automatic_;
}

// Once the thread has been joined it is no longer joinable, so a later call returns at once.
void ImportBookModel::WaitUntilFinished() {
  if (import_thread_.joinable()) import_thread_.join();
}

// Returns a copy taken under the lock, because the import thread may still be appending.
std::vector<std::string> ImportBookModel::failed() const {
  std::lock_guard<std::mutex> hold(failed_mutex_);
  return failed_;
}

}  // namespace bookfile
