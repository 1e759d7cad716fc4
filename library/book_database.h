// SPDX-License-Identifier: MIT
// BookDatabase: the book variant of LibraryDatabase, with the operations on
// book records, reading marks and the recycle bin. Same contract as
// LibraryDatabase: throws common::CppSQLite3Exception, one thread.
#ifndef VELLUM_LIBRARY_BOOK_DATABASE_H_
#define VELLUM_LIBRARY_BOOK_DATABASE_H_

#include <string>
#include <string_view>
#include <vector>

#include "library/library_database.h"

namespace library {

class BookDatabase : public LibraryDatabase {
 public:
  explicit BookDatabase(std::string_view user_id) : LibraryDatabase(user_id) {}
  // Works on `db`, which must outlive this handle.
  BookDatabase(std::string_view user_id, common::SqlDatabase& db) : LibraryDatabase(user_id, db) {}

  // Removes the user's entry for the book and the user's reading record.
  LibraryStatus DeleteEntry(const std::string& book_id) override;
  // Puts a book into a catalogue: 0 when the catalogue is read-only (other
  // than "velCustom"); otherwise a new entry, or the user's entry moved.
  LibraryStatus AddEntry(const std::string& book_id, const std::string& catalogue) override;

  LibraryStatus Register(const std::string& header_xml, const std::string& catalogue_id,
                         const std::string& catalogue_name);
  LibraryStatus MarkRead(const std::string& book_id);
  LibraryStatus DeleteBook(const std::string& book_id, const std::string& catalogue_id);
  LibraryStatus Location(const std::string& book_id, std::string* location);
  LibraryStatus AddLocation(const std::string& book_id, const std::string& path);
  // Appends the ids of the books it removed, each once.
  LibraryStatus EmptyRecycleBin(std::vector<std::string>* removed_ids);

 private:
  // Removes the book from all four tables, for every user.
  void DeleteCompletely(const std::string& book_id);
};

}  // namespace library

#endif  // VELLUM_LIBRARY_BOOK_DATABASE_H_
