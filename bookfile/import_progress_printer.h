// SPDX-License-Identifier: MIT
// The command-line face of the import: a one-line progress bar redrawn in
// place on a terminal, and message 62009 with the failed files at the end.
//
// Thread-safe: the import thread reports through it while the caller waits.
// The stream must outlive the printer.
#ifndef VELLUM_BOOKFILE_IMPORT_PROGRESS_PRINTER_H_
#define VELLUM_BOOKFILE_IMPORT_PROGRESS_PRINTER_H_

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "bookfile/import_book_model.h"
#include "bookfile/import_strings.h"

namespace bookfile {

class ImportProgressPrinter final : public ImportBookModel::Listener {
 public:
  ImportProgressPrinter(std::ostream& out, platform::UserLanguage language)
      : out_(out), language_(language) {}

  void ImportStarted(size_t total) override;
  void FileStarted(size_t row, const std::string& path) override;
  void Progress(size_t position) override;
  void ImportFailed(const std::vector<std::string>& failed) override;
  void ImportFinished() override;

 private:
  void DrawBar(size_t position, const std::string& path);

  std::mutex mutex_;
  std::ostream& out_;
  const platform::UserLanguage language_;
  size_t total_ = 0;       // guarded by mutex_
  std::string current_;    // guarded by mutex_
  size_t line_length_ = 0; // guarded by mutex_; 0 when no bar line is open
};

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_IMPORT_PROGRESS_PRINTER_H_
