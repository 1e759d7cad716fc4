// SPDX-License-Identifier: MIT
// The import dialog's behaviour without its window: the list of containers to
// import with their sizes, the search of dropped or named folders, the import
// thread with its progress, stopping after the current file, and the list of
// files that could not be imported. A dialog page or the shelf's command-line
// import drives it and shows what the Listener reports.
//
// Threads: the object belongs to one thread (the "window thread"), which calls
// every public operation. The import itself runs on a thread of the model's
// own; Listener calls come from that thread. The destructor requests a stop
// and waits for the import thread, so the listener must outlive the model.
// FileStarted and Progress are called while the registrar may hold the
// library's write lock (books are committed in batches), so a listener must
// not wait for a thread that is writing to the library.
#ifndef VELLUM_BOOKFILE_IMPORT_BOOK_MODEL_H_
#define VELLUM_BOOKFILE_IMPORT_BOOK_MODEL_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bookfile {

class ImportBookModel {
 public:
  // One row of the file list: the path and its size as "%.2f M" (mebibytes),
  // empty when the file could not be found.
  struct Row {
    std::string path;
    std::string size;
  };

  // What the import thread reports, in this order: ImportStarted, then for
  // each file FileStarted and, unless a stop ended the loop there, Progress;
  // then ImportFailed when any file failed; then ImportFinished. All calls
  // come from the import thread.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The progress range is 0..`total`, the position 0.
    virtual void ImportStarted(size_t total) = 0;
    // Row `row` (holding `path`) is being registered: show and select it.
    virtual void FileStarted(size_t row, const std::string& path) = 0;
    virtual void Progress(size_t position) = 0;
    // The files that could not be imported, in import order (files whose
    // registration was lost when the run ended come last): show message
    // 62009 (ImportFailureMessage in import_strings.h). The model is marked
    // finished only after this returns.
    virtual void ImportFailed(const std::vector<std::string>& failed) = 0;
    virtual void ImportFinished() = 0;
  };

  // Registers the containers of one import run (BookRegistrar). Made for
  // each run and used on the import thread only.
  class Registrar {
   public:
    virtual ~Registrar() = default;
    // Registers one container; true when it was imported.
    virtual bool Register(const std::string& path) = 0;
    // Ends the run once the last file is done or a stop ended it: makes
    // every registration so far last, and returns the files Register
    // accepted that could not be kept after all.
    virtual std::vector<std::string> Finish() = 0;
  };
  // Makes the registrar of a run; called on the import thread. Never null.
  using RegistrarFactory = std::function<std::unique_ptr<Registrar>()>;

  // `folders` are searched for containers and `files` listed when the dialog
  // opens; either may be empty. `listener` must outlive the model.
  ImportBookModel(std::string user_id, std::vector<std::string> folders,
                  std::vector<std::string> files, RegistrarFactory make_registrar,
                  Listener* listener);
  ~ImportBookModel();
  ImportBookModel(const ImportBookModel&) = delete;
  ImportBookModel& operator=(const ImportBookModel&) = delete;

  enum class OpenResult {
    kClose,            // no user, or the given lists held no container: close at once
    kAutomaticImport,  // containers were given: their import has started
    kWaitForUser,      // nothing was given: the user picks files
  };
  // Fills the rows: every given file that exists, then every container found
  // in the given folders (and in given "files" that are folders), depth first.
  OpenResult Open();

  // "Browser...": adds every path not listed yet (exact comparison). Refused
  // (false) while an import runs.
  bool AddChosenFiles(const std::vector<std::string>& paths);

  // The Delete key: removes the rows at `indexes`. Refused (false) during an
  // automatic import and while an import runs.
  bool DeleteRows(const std::vector<size_t>& indexes);

  enum class StartResult {
    kNotStarted,  // no user, or an import is already running
    kEmptyList,   // no rows: put the focus on the list
    kStarted,     // "Import" and "Browser..." stay disabled until finished()
  };
  // "Import": clears the failed list and imports the rows in row order.
  StartResult StartImport();

  // "Cancel": requests a stop, which takes effect once the file being
  // registered is done. True when the dialog may end its modal loop now;
  // false during an automatic import, which closes when it has finished.
  bool Cancel();

  // True once an import thread has started and not yet finished.
  bool busy() const { return busy_.load(); }
  bool automatic() const { return automatic_.load(); }
  // The last import has finished (set after ImportFailed and ImportFinished).
  bool finished() const { return finished_.load(); }
  // Blocks until the running import, if any, has finished.
  void WaitUntilFinished();

  // REQUIRES: called on the window thread.
  const std::vector<Row>& rows() const { return rows_; }
  // The paths that failed in the last import.
  std::vector<std::string> failed() const;

 private:
  void AddRow(const std::string& path);
  void RunImport(std::vector<std::string> files);

  // Fixed at construction.
  const std::string user_id_;
  const std::vector<std::string> folders_;
  const std::vector<std::string> files_;
  const RegistrarFactory make_registrar_;
  Listener* const listener_;

  // Window thread only.
  std::vector<Row> rows_;
  std::thread import_thread_;

  std::atomic<bool> automatic_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> finished_{false};

  mutable std::mutex failed_mutex_;
  std::vector<std::string> failed_;  // guarded by failed_mutex_
};

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_IMPORT_BOOK_MODEL_H_
