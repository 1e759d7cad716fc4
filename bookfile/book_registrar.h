// SPDX-License-Identifier: MIT
// BookRegistrar: registers the containers of one run (an import, or a single
// file) on one library connection. Each book is one unit of the library
// session, so its record, catalogues and location are written together or not
// at all, and the books are committed in batches (library/library_session.h):
// a crash loses at most the books of the batch not yet committed, which the
// next import of the same files brings back, and never leaves half a book.
//
// Threads: belongs to one thread; it holds the library's write lock between
// the books of a batch.
#ifndef VELLUM_BOOKFILE_BOOK_REGISTRAR_H_
#define VELLUM_BOOKFILE_BOOK_REGISTRAR_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "bookfile/book_folders.h"
#include "bookfile/book_header.h"
#include "bookfile/import_book_model.h"
#include "library/library_session.h"

namespace bookfile {

class BookRegistrar final : public ImportBookModel::Registrar {
 public:
  // An import run's batches: a few hundred books, or what half a second
  // brings, so that the shelf's own writes never wait long behind an import.
  static constexpr library::LibrarySession::Batching kImportBatching{
      256, std::chrono::milliseconds(500)};

  BookRegistrar(BookFolders folders, library::LibrarySession::Batching batching);

  // Opens the container at `path` (relative paths start at the program
  // directory), writes its covers, and registers it for all users: the
  // catalogue it names (built from its category tree when the library does
  // not know it), its records and its location. False when the container is
  // rejected, names no catalogue at all, or the library fails.
  bool Register(const std::string& path) override;
  // Commits the books registered so far; the paths of books Register
  // accepted whose batch could not be committed.
  std::vector<std::string> Finish() override;

 private:
  // The library part of Register, inside the session's open unit.
  bool RegisterHeader(const BookHeader& header);

  const BookFolders folders_;
  library::LibrarySession session_;
};

// What ImportBookModel needs to register its runs on `folders`.
ImportBookModel::RegistrarFactory BookFileRegistrars(const BookFolders& folders);

}  // namespace bookfile

#endif  // VELLUM_BOOKFILE_BOOK_REGISTRAR_H_
