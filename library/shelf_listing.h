// SPDX-License-Identifier: MIT
// The paged shelf listings: which rows each view holds, in which order, and
// the page document built from them.
//
// A view is one query listing bookinfo.id once per joined row of the view, in
// the view's order. The page document counts those rows; its pages hold the
// distinct records in that order. Ties in a view's order are broken by book
// id, so that consecutive pages never repeat or skip a book.
#ifndef VELLUM_LIBRARY_SHELF_LISTING_H_
#define VELLUM_LIBRARY_SHELF_LISTING_H_

#include <functional>
#include <optional>
#include <string>

#include "common/sql_database.h"
#include "library/listing_cache.h"

namespace library {

struct ShelfView {
  std::string language;
  std::string rows_sql;  // also what the view is known by in ListingCache
  // For "velUnread": the user whose reading records hide books. The view is
  // then read as the shared entries in order, kept when the book has a
  // record in the language and no reading record, which gives the rows of
  // rows_sql without looking up each of the (many) entries' records.
  std::optional<std::string> unread_by;
};

// The view of a catalogue or reserved shelf. REQUIRES: `user` upper-cased.
ShelfView CatalogueView(const std::string& user, const std::string& catalogue_id,
                        const std::string& language);
// The view of a search; nullopt when the condition or order is not valid, or
// both are empty. When the text index can narrow the search, `narrow` is
// asked whether to take the candidates it names (see CompileSearchCondition)
// instead of reading every record; the rows are the same either way. Left
// empty, or on a connection without the index (TextIndexUsable), it must
// answer false.
std::optional<ShelfView> SearchView(
    const std::string& language, const std::string& condition, const std::string& order,
    const std::function<bool(const std::string& candidates)>& narrow = {});

// Writes the page document of `view` into `xml`, reading the view through
// `cache` (may be null) and everything in one read transaction of `db` (a
// file named `file`). Throws common::CppSQLite3Exception when the view cannot be read;
// a failure while reading a page's records ends the page early instead.
// REQUIRES: page_size >= 1, page >= 1.
void WriteListing(common::SqlDatabase& db, const std::string& file, const ShelfView& view,
                  int page_size, int page, std::string* xml, ListingCache* cache);

}  // namespace library

#endif  // VELLUM_LIBRARY_SHELF_LISTING_H_
