// SPDX-License-Identifier: MIT
// CatalogueDatabase: the catalogue variant of LibraryDatabase, with the
// operations on the catalogue tree. Same contract as LibraryDatabase: throws
// common::CppSQLite3Exception, one thread.
//
// Parent chains in the file are not trusted to be trees: every walk over
// them remembers where it has been and stops at a loop.
#ifndef VELLUM_LIBRARY_CATALOGUE_DATABASE_H_
#define VELLUM_LIBRARY_CATALOGUE_DATABASE_H_

#include <string>
#include <string_view>

#include "library/library_database.h"

namespace common {
class XmlDocument;
}

namespace library {

class CatalogueDatabase : public LibraryDatabase {
 public:
  explicit CatalogueDatabase(std::string_view user_id) : LibraryDatabase(user_id) {}
  // On a connection another handle owns; it must outlive this one.
  CatalogueDatabase(std::string_view user_id, common::SqlDatabase& db)
      : LibraryDatabase(user_id, db) {}

  // Deletes the catalogue, its sub-catalogues and the user's book entries in
  // them, depth first.
  LibraryStatus DeleteEntry(const std::string& id) override;
  // Moves the user's entry; -2 when it is or lies in a read-only catalogue,
  // or when the target is one.
  LibraryStatus AddEntry(const std::string& id, const std::string& catalogue) override;

  // Writes the catalogue document into `xml`.
  void List(const std::string& parent_id, bool recursive, std::string* xml);
  std::string Name(const std::string& id);
  // An empty `*id` gets a new catalogue id.
  LibraryStatus Add(std::string* id, const std::string& parent_id, const std::string& name,
                    const std::string& readonly, const std::string& create_time);
  LibraryStatus Rename(const std::string& id, const std::string& name);
  LibraryStatus Modify(const std::string& id, const std::string& name, const std::string& parent_id,
                       const std::string& create_time);

  // A fresh catalogue id: a random UUID as 36 lower-case characters.
  static std::string NewId();

 private:
  // Adds a "Catalogue" element for each sub-catalogue of `parent_id` among
  // the rows of `owner` at the document's current level, nesting deeper
  // levels inside their parents when `recursive` is set.
  void AddChildren(common::XmlDocument& doc, const std::string& owner,
                   const std::string& parent_id, bool recursive);
  // Walks the parent chain of a place for a user catalogue: kDone when it
  // ends in "velCustom", kNotAllowed when it ends anywhere else.
  LibraryStatus CheckUserCataloguePlace(const std::string& parent_id);
  int NameCount(const std::string& parent_id, const std::string& name);
  // True when the user's entry is a read-only catalogue or lies directly in one:
  // the store's tree, which no request may change, whoever it names as user.
  bool IsReadOnlyEntry(const std::string& id);
};

}  // namespace library

#endif  // VELLUM_LIBRARY_CATALOGUE_DATABASE_H_
