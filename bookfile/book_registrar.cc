// SPDX-License-Identifier: MIT
#include "bookfile/book_registrar.h"

#include <memory>
#include <utility>

#include "bookfile/book_container.h"
#include "bookfile/book_registration.h"
#include "bookfile/category_catalogues.h"
#include "common/xml_dom_document.h"
#include "library/library.h"

namespace bookfile {

BookRegistrar::BookRegistrar(BookFolders folders, library::LibrarySession::Batching batching)
    : folders_(std::move(folders)), session_("", batching) {}

bool BookRegistrar::Register(const std::string& path) {
  // The container is read before the unit begins, but a batch holds the
  // write lock meanwhile: one that is due goes first.
  session_.CommitIfDue();
  BookContainer container(BookContainer::Variant::kShelf);
  if (!container.Open(path, folders_.program_directory)) return false;
  session_.BeginUnit(path);
  return session_.EndUnit(RegisterHeader(container.header()));
}

bool BookRegistrar::RegisterHeader(const BookHeader& header) {
  std::string catalogue_name = session_.CatalogueName(header.default_category_id);
  std::string category_id;
  if (catalogue_name.empty()) {
    common::XmlDomDocument tree;
    if (tree.SetText(header.category_document)) {
      BuiltCatalogues built =
          BuildCatalogues(session_, tree, library::kSystemCatalogue, /*read_only=*/true);
      catalogue_name = built.name;
      category_id = built.category_id;
    }
  }
  if (category_id.empty()) category_id = header.default_category_id;
  // A header that names no catalogue, by id or by tree, has no place on the
  // shelf (-5); that is a failed import, not a registered book.
  if (session_.RegisterBook(header.stored_header, category_id, catalogue_name) !=
      library::LibraryStatus::kDone)
    return false;

  // Locations are kept as one comma-separated text, so a path holding a comma
  // could never be read back; such a file is simply found by the other means.
  std::string location = RecordedLocation(header.path, folders_.program_directory);
  if (location.find(',') != std::string::npos) return true;
  // 0: an entry of an earlier version without its book row, which has no
  // place for a location; the book is registered all the same.
  return session_.AddBookLocation(header.id, location) != library::LibraryStatus::kDatabaseError;
}

std::vector<std::string> BookRegistrar::Finish() {
  session_.Commit();
  return session_.TakeLost();
}

ImportBookModel::RegistrarFactory BookFileRegistrars(const BookFolders& folders) {
  return [folders] {
    return std::make_unique<BookRegistrar>(folders, BookRegistrar::kImportBatching);
  };
}

}  // namespace bookfile
