// SPDX-License-Identifier: MIT
// The per-operation functions of library.h: each opens a handle (listings
// given a cache borrow one of its connections), runs one operation in one
// transaction and turns database errors into LibraryStatus::kDatabaseError.
#include "library/library.h"

#include <memory>
#include <optional>

#include "library/book_database.h"
#include "library/catalogue_database.h"
#include "library/listing_cache.h"
#include "library/search_condition.h"
#include "library/shelf_listing.h"
#include "library/text_index.h"

namespace library {

namespace {

// Runs `operation` on a new handle of type `Handle` inside a write
// transaction; a database error anywhere rolls everything back.
template <typename Handle, typename Operation>
LibraryStatus Write(const std::string& user, Operation operation) {
  // The handle is built inside the try, so a failure to open also becomes kDatabaseError. The
  // transaction is declared after the handle, so it is destroyed first and its rollback runs while
  // the connection is still open.
  try {
    Handle handle(user);
    WriteTransaction transaction(handle.db());
    // A refusal status returned by the operation is committed like success. Only an exception
    // skips Commit and lets the transaction's destructor roll back.
    const LibraryStatus result = operation(handle);
    transaction.Commit();
    return result;
  } catch (const common::CppSQLite3Exception&) {
    return LibraryStatus::kDatabaseError;
  }
}

// Writes one page of the view that `make_view` builds for the handle's user
// and connection.
template <typename MakeView>
LibraryStatus Listing(const std::string& user, int page_size, int page, std::string* xml,
                      ListingCache* cache, MakeView make_view) {
  // Bad paging is answered before any connection is opened or leased.
  if (page_size < 1 || page < 1) return LibraryStatus::kDatabaseError;
  // The lease lives outside the try so the catch block can still reach it.
  std::optional<ListingConnections::Lease> lease;
  try {
    // A program that keeps a cache keeps connections with it.
    if (cache) lease.emplace(cache->connections().Take());
    auto books = lease ? std::make_unique<BookDatabase>(user, lease->db())
                       : std::make_unique<BookDatabase>(user);
    // make_view gets the handle's upper-cased user. A nullopt view, for example an unreadable
    // search, becomes kDatabaseError.
    const std::optional<ShelfView> view = make_view(books->user(), books->db());
    if (!view) return LibraryStatus::kDatabaseError;
    // A handle on a borrowed connection has an empty path, so the lease supplies the file name
    // instead.
    WriteListing(books->db(), lease ? lease->file() : books->path(), *view, page_size, page, xml,
                 cache);
    return LibraryStatus::kDone;
  } catch (const common::CppSQLite3Exception&) {
    // A connection that hit a database error is discarded through its lease.
    if (lease) lease->Discard();
    return LibraryStatus::kDatabaseError;
  }
}

}  // namespace

LibraryStatus RegisterBook(const std::string& user, const std::string& header_xml,
                           const std::string& catalogue_id, const std::string& catalogue_name) {
  return Write<BookDatabase>(user, [&](BookDatabase& books) {
    return books.Register(header_xml, catalogue_id, catalogue_name);
  });
}

LibraryStatus AddBookToCatalogue(const std::string& user, const std::string& book_id,
                                 const std::string& catalogue_id) {
  return Write<BookDatabase>(
      user, [&](BookDatabase& books) { return books.AddEntry(book_id, catalogue_id); });
}

LibraryStatus MarkBookRead(const std::string& user, const std::string& book_id) {
  return Write<BookDatabase>(user, [&](BookDatabase& books) { return books.MarkRead(book_id); });
}

LibraryStatus DeleteBook(const std::string& user, const std::string& book_id,
                         const std::string& catalogue_id) {
  return Write<BookDatabase>(
      user, [&](BookDatabase& books) { return books.DeleteBook(book_id, catalogue_id); });
}

// Reading needs no transaction. The location is cleared first, so every failure leaves empty text.
LibraryStatus BookLocation(const std::string& user, const std::string& book_id,
                           std::string* location) {
  location->clear();
  try {
    BookDatabase books(user);
    return books.Location(book_id, location);
  } catch (const common::CppSQLite3Exception&) {
    return LibraryStatus::kDatabaseError;
  }
}

LibraryStatus AddBookLocation(const std::string& user, const std::string& book_id,
                              const std::string& path) {
  return Write<BookDatabase>(
      user, [&](BookDatabase& books) { return books.AddLocation(book_id, path); });
}

CatalogueListStatus ListCatalogues(const std::string& user, const std::string& parent_id,
                                   bool recursive, std::string* xml) {
  try {
    CatalogueDatabase catalogues(user);
    // The listing is built in a local string and moved out only on success, so *xml is untouched
    // on a database error.
    std::string text;
    catalogues.List(parent_id, recursive, &text);
    *xml = std::move(text);
    return CatalogueListStatus::kListed;
  } catch (const common::CppSQLite3Exception&) {
    return CatalogueListStatus::kDatabaseError;
  }
}

// Any database error reads as an unknown catalogue: "".
std::string CatalogueName(const std::string& user, const std::string& catalogue_id) {
  try {
    CatalogueDatabase catalogues(user);
    return catalogues.Name(catalogue_id);
  } catch (const common::CppSQLite3Exception&) {
    return {};
  }
}

LibraryStatus AddCatalogue(const std::string& user, std::string* id, const std::string& parent_id,
                           const std::string& name, const std::string& readonly,
                           const std::string& create_time) {
  return Write<CatalogueDatabase>(user, [&](CatalogueDatabase& catalogues) {
    return catalogues.Add(id, parent_id, name, readonly, create_time);
  });
}

LibraryStatus RenameCatalogue(const std::string& user, const std::string& id,
                              const std::string& name) {
  return Write<CatalogueDatabase>(
      user, [&](CatalogueDatabase& catalogues) { return catalogues.Rename(id, name); });
}

LibraryStatus ModifyCatalogue(const std::string& user, const std::string& id,
                              const std::string& name, const std::string& parent_id,
                              const std::string& create_time) {
  return Write<CatalogueDatabase>(user, [&](CatalogueDatabase& catalogues) {
    return catalogues.Modify(id, name, parent_id, create_time);
  });
}

LibraryStatus MoveEntry(const std::string& user, const std::string& id,
                        const std::string& parent_id) {
  return Write<CatalogueDatabase>(
      user, [&](CatalogueDatabase& catalogues) { return catalogues.AddEntry(id, parent_id); });
}

LibraryStatus DeleteCatalogue(const std::string& user, const std::string& id) {
  return Write<CatalogueDatabase>(
      user, [&](CatalogueDatabase& catalogues) { return catalogues.DeleteEntry(id); });
}

LibraryStatus RestoreFromRecycleBin(const std::string& user, const std::string& id) {
  return Write<BookDatabase>(user, [&](BookDatabase& books) {
    // An empty id means every entry of the user plus the shared ones.
    return id.empty() ? books.RestoreAll() : books.RestoreEntry(id);
  });
}

LibraryStatus EmptyRecycleBin(const std::string& user, std::vector<std::string>* removed_ids) {
  std::vector<std::string> ids;
  const LibraryStatus result =
      Write<BookDatabase>(user, [&](BookDatabase& books) { return books.EmptyRecycleBin(&ids); });
  // Ids are handed back only after a committed kDone. A rolled-back emptying never reports books
  // whose files the caller would then delete.
  if (result == LibraryStatus::kDone) *removed_ids = std::move(ids);
  return result;
}

LibraryStatus ListShelf(const std::string& user, const std::string& catalogue_id,
                        const std::string& language, int page_size, int page, std::string* xml,
                        ListingCache* cache) {
  // An empty catalogue id is refused before anything is opened.
  if (catalogue_id.empty()) return LibraryStatus::kDatabaseError;
  return Listing(user, page_size, page, xml, cache,
                 [&](const std::string& upper_user, common::SqlDatabase&) {
                   return std::optional<ShelfView>(CatalogueView(upper_user, catalogue_id, language));
                 });
}

LibraryStatus SearchBooks(const std::string& user, const std::string& language,
                          const std::string& condition, const std::string& order, int page_size,
                          int page, std::string* xml, ListingCache* cache) {
  // A search is not limited to the user's books.
  return Listing(user, page_size, page, xml, cache,
                 [&](const std::string&, common::SqlDatabase& db) {
                   // The user is ignored here. SearchView receives a test on a candidates text
                   // that holds only when the text index is usable on this connection and
                   // FewCandidates is true for it.
                   return SearchView(language, condition, order,
                                     [&](const std::string& candidates) {
                                       return TextIndexUsable(db) && FewCandidates(db, candidates);
                                     });
                 });
}

std::optional<std::string> SimpleSearchCondition(const std::string& type,
                                                 const std::string& content) {
  // Only a known column name reaches the text, so `type` is never pasted unchecked. For example,
  // type name with content O'Neil gives "name like '%O''Neil%'".
  if (!IsSearchColumn(type)) return std::nullopt;
  std::string doubled;
  for (char c : content) {
    doubled += c;
    if (c == '\'') doubled += '\'';
  }
  return type + " like '%" + doubled + "%'";
}

}  // namespace library
