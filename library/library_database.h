// SPDX-License-Identifier: MIT
// LibraryDatabase: one user's handle on velshelf.sdb for one operation. It
// opens (and repairs) the file on construction and closes it on destruction,
// or borrows a connection another handle opened. BookDatabase and
// CatalogueDatabase (book_database.h, catalogue_database.h) are its two
// variants; they differ in what deleting and adding an entry mean.
//
// Operations throw common::CppSQLite3Exception on database errors; the
// functions of library.h turn them into statuses. A handle belongs to one
// thread.
#ifndef VELLUM_LIBRARY_LIBRARY_DATABASE_H_
#define VELLUM_LIBRARY_LIBRARY_DATABASE_H_

#include <memory>
#include <string>
#include <string_view>

#include "common/sql_database.h"
#include "library/library.h"

namespace library {

class LibraryDatabase {
 public:
  virtual ~LibraryDatabase();
  LibraryDatabase(const LibraryDatabase&) = delete;
  LibraryDatabase& operator=(const LibraryDatabase&) = delete;

  // The file the library lives in: velshelf.sdb in the data folder, as UTF-8.
  static std::string FilePath();
  // Opens `path` on `db` as every library connection is opened: creates any
  // missing table, attaches the text index and installs the fast LIKE (see
  // like_function.h). Throws common::CppSQLite3Exception when the file cannot
  // be opened.
  static void OpenFile(common::SqlDatabase& db, const std::string& path);

  // Book variant: the user's entry and reading record go; catalogue variant:
  // the catalogue and everything of the user inside it.
  virtual LibraryStatus DeleteEntry(const std::string& id) = 0;
  // Takes the user's (and the shared) entries out of the recycle bin.
  virtual LibraryStatus RestoreAll();
  virtual LibraryStatus RestoreEntry(const std::string& id);
  // Moves the user's entry `id` under `catalogue`: 1; -2 when a catalogue
  // would end up inside itself; -5 when the catalogue is missing. The book
  // variant adds a book the user does not have yet.
  virtual LibraryStatus AddEntry(const std::string& id, const std::string& catalogue);

  // True when the user has a row with this id.
  bool EntryExists(const std::string& id);
  // True when `id` is one of the reserved catalogue ids, which are never rows.
  static bool IsReservedId(std::string_view id);
  // True when `id` is a read-only catalogue (the store's), whoever owns it.
  bool IsReadOnlyCatalogue(const std::string& id);
  // True when some row with this id is a book.
  bool IsBook(const std::string& id);

  const std::string& user() const { return user_; }
  common::SqlDatabase& db() { return *db_; }
  // The file this handle opened; empty for a borrowed connection.
  const std::string& path() const { return path_; }

 protected:
  // Opens FilePath() for `user_id`, creating the data folder and any missing
  // table. Throws common::CppSQLite3Exception when the file cannot be opened.
  explicit LibraryDatabase(std::string_view user_id);
  // Works on `db`, which must outlive this handle.
  LibraryDatabase(std::string_view user_id, common::SqlDatabase& db);

  // True when `ancestor` is `id` itself or lies on the user's parent chain
  // above `id`. The walk stops at a loop in the chain.
  bool IsSelfOrAncestor(const std::string& ancestor, const std::string& id);

 private:
  std::string user_;
  std::string path_;
  std::unique_ptr<common::SqlDatabase> owned_;
  common::SqlDatabase* db_;
};

// The current local time as "%Y-%m-%d %H:%M:%S".
std::string NowText();

// Runs its database's statements as one write transaction: begun at once
// (waiting for other writers), committed by Commit(), rolled back when
// destroyed without it.
class WriteTransaction {
 public:
  explicit WriteTransaction(common::SqlDatabase& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  common::SqlDatabase& db_;
  bool open_ = true;
};

}  // namespace library

#endif  // VELLUM_LIBRARY_LIBRARY_DATABASE_H_
