// SPDX-License-Identifier: MIT
// The library database, velshelf.sdb: book records, catalogues, the recycle
// bin and the paged shelf listings. This is the public face of the library;
// the schema and its rules are described in library/schema.md.
//
// Every operation opens its own connection for the given user, runs in one
// transaction (applied whole or not at all), and closes the connection again,
// so any thread may call any operation at any time; concurrent writers are
// serialised by the database's file locking and wait up to 60 s for each other.
// A run of many writes, such as an import, keeps one connection open and
// commits in batches instead: see library_session.h.
// User ids are upper-cased before use; the empty user id stands for entries
// shared by all users.
//
// Results are statuses (see below); no exception leaves this interface. XML answers are UTF-8 texts
// laid out one element per line, each line ending in CR LF.
#ifndef VELLUM_LIBRARY_LIBRARY_H_
#define VELLUM_LIBRARY_LIBRARY_H_

#include <optional>
#include <string>
#include <vector>

namespace library {

class ListingCache;

// What an operation did. The numbers are the ones both programs have always
// used for these results; they never change.
enum class LibraryStatus : int {
  kDone = 1,
  kNothingDone = 0,  // also "not found"
  kDatabaseError = -1,
  kNotAllowed = -2,
  kNameUsed = -3,
  kNoCatalogue = -5,  // the target or parent catalogue is missing
};

// What listing the catalogue tree did: a family of its own, with its own
// numbers.
enum class CatalogueListStatus : int {
  kListed = 0,
  kDatabaseError = -2,
};

// Reserved catalogue ids; they are never stored as rows.
inline constexpr char kSystemCatalogue[] = "velSystem";  // parent of the store's categories
inline constexpr char kCustomCatalogue[] = "velCustom";  // root of the user's own catalogues
inline constexpr char kUnreadShelf[] = "velUnread";
inline constexpr char kRecentShelf[] = "velRecent";
inline constexpr char kRecycleBin[] = "velRecycle";

// --- Books -------------------------------------------------------------------

// Registers the book described by a container header (XML text): its entry in
// `catalogue_id` (empty: the header's DefaultCategoryID), created as a
// read-only store category named `catalogue_name` under "velSystem" when the
// user does not have it, its book row and its bibliographic records. A book
// the user already has is re-activated for every user instead. 1; 0 when the
// header has no archive element or the archive has no id; -5 when no
// catalogue is known; -2 when the catalogue is a reserved id or a book; -1.
LibraryStatus RegisterBook(const std::string& user, const std::string& header_xml,
                           const std::string& catalogue_id, const std::string& catalogue_name);

// Puts a book into a catalogue (a new entry, or a move of the user's entry).
// 1; 0 when the catalogue is read-only or the library has no such book; -5
// when the target is missing; -1.
LibraryStatus AddBookToCatalogue(const std::string& user, const std::string& book_id,
                                 const std::string& catalogue_id);

// Records that the user opened the book now. 1, -1.
LibraryStatus MarkBookRead(const std::string& user, const std::string& book_id);

// Removes a book from the catalogue it is shown in: from "velRecycle" for
// good (every user, every table), but only a book that is in the recycle bin
// (0 otherwise); from a user catalogue or "velCustom" the user's entry only;
// from "velSystem" or a read-only catalogue the shared entry goes to the
// recycle bin. 1, 0, -1 (also for an unknown catalogue).
LibraryStatus DeleteBook(const std::string& user, const std::string& book_id,
                         const std::string& catalogue_id);

// The book's file paths, "," between them. 1 with the text (empty when none);
// 0 when the book is unknown; -1.
LibraryStatus BookLocation(const std::string& user, const std::string& book_id,
                           std::string* location);

// Adds `path` to the book's locations unless it is there already. 1; 0 when
// the book is unknown; -1.
LibraryStatus AddBookLocation(const std::string& user, const std::string& book_id,
                              const std::string& path);

// --- Catalogues and recycle bin ---------------------------------------------

// The catalogue tree as XML: with an empty `parent_id` the five reserved
// catalogues with the store's and the user's catalogues inside; otherwise the
// user's catalogues under `parent_id`. `recursive` nests sub-catalogues.
// 0 with the text; -2 on a database error (no text).
CatalogueListStatus ListCatalogues(const std::string& user, const std::string& parent_id,
                                   bool recursive, std::string* xml);

// The name of the user's catalogue, or "" (also on error).
std::string CatalogueName(const std::string& user, const std::string& catalogue_id);

// Creates a catalogue. An empty `*id` gets a new UUID, handed back in `*id`.
// A user catalogue (readonly "False") must end up under "velCustom" and needs
// a name no sibling uses. `create_time` empty means now. 1; -2 not allowed
// (bad place, clashing or empty name, id taken by a named catalogue or a
// book, a reserved id); -5 parent missing; -1.
LibraryStatus AddCatalogue(const std::string& user, std::string* id, const std::string& parent_id,
                           const std::string& name, const std::string& readonly,
                           const std::string& create_time);

// Read-only catalogues (the store's) are never renamed, modified, moved or
// deleted, whoever asks, and nothing is moved into them: -2.

// 1; 0 when the user has no such catalogue; -3 when a sibling has the name; -2; -1.
LibraryStatus RenameCatalogue(const std::string& user, const std::string& id,
                              const std::string& name);

// Renames and re-parents. 1; -2 when the new parent is the catalogue itself
// or lies inside it; -5 when the parent is missing; -1.
LibraryStatus ModifyCatalogue(const std::string& user, const std::string& id,
                              const std::string& name, const std::string& parent_id,
                              const std::string& create_time);

// Moves a catalogue or a book entry. 1; -2 when a catalogue would move under
// itself or one of its descendants; -5 when the parent is missing; -1.
LibraryStatus MoveEntry(const std::string& user, const std::string& id,
                        const std::string& parent_id);

// Deletes the user's catalogue with everything of the user inside it (book
// entries and reading records; shared entries and files stay). 1, -1.
LibraryStatus DeleteCatalogue(const std::string& user, const std::string& id);

// Takes one entry (empty id: everything) of the user, and the shared entries,
// out of the recycle bin. 1, -1.
LibraryStatus RestoreFromRecycleBin(const std::string& user, const std::string& id);

// Deletes every book in the recycle bin for good, for all users, and hands
// back the ids of the removed books (each once) so that the caller can
// delete their files. 1, -1.
LibraryStatus EmptyRecycleBin(const std::string& user, std::vector<std::string>* removed_ids);

// --- Listings ----------------------------------------------------------------

// One page of a catalogue or reserved shelf in one language:
// "<searchinfo count= pagecount= page=/>" and "<BookList>" with the page's
// "<bookinfo>" records. 1 with the document; -1 for a page size or page
// below 1, an empty catalogue id, or a database error. `cache`, when given,
// keeps the shelf's rows between pages (listing_cache.h).
LibraryStatus ListShelf(const std::string& user, const std::string& catalogue_id,
                        const std::string& language, int page_size, int page, std::string* xml,
                        ListingCache* cache = nullptr);

// One page of a search over every user's active books in one language.
// `condition` and `order` come from a web page and are never pasted into SQL;
// they are read in this small language:
//   condition := term { OR term }      term := factor { AND factor }
//   factor    := NOT factor | "(" condition ")" | column op literal
//              | column [NOT] LIKE literal
//   op        := = == != <> < <= > >=
//   literal   := 'text' ('' for a quote) | integer or decimal number
//   order     := column [ASC|DESC] { "," column [ASC|DESC] }
// where a column is one of bookinfo's or vellums' columns, optionally written
// as table.column; keywords are case-insensitive. Anything else, or both texts
// empty, gives -1. 1 with the document as ListShelf, -1.
LibraryStatus SearchBooks(const std::string& user, const std::string& language,
                          const std::string& condition, const std::string& order, int page_size,
                          int page, std::string* xml, ListingCache* cache = nullptr);

// The condition of the simple search, "<type> like '%<content>%'" with the
// content's quotes doubled; nullopt when `type` is not a searchable column.
std::optional<std::string> SimpleSearchCondition(const std::string& type,
                                                 const std::string& content);

}  // namespace library

#endif  // VELLUM_LIBRARY_LIBRARY_H_
