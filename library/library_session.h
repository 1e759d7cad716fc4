// SPDX-License-Identifier: MIT
// LibrarySession: one user's connection to velshelf.sdb kept open for a run
// of writes, such as an import, which it groups into few transactions.
//
// Writes come in units (one book's registration): the statements of a unit
// are applied together or not at all. Kept units are committed in batches:
// when a batch holds `max_units` units, when a unit ends and the batch has
// been open for `max_age`, on Commit(), and when the session ends. The file
// keeps SQLite's rollback journal with full synchronisation (the mode every
// version of the shelf and the reader opens it in), so a crash of the process
// or of the machine loses at most the batch not yet committed, never part of
// a unit, and never harms the file.
//
// While a batch is open the session holds the library's write lock: other
// writers wait for it (up to the 60 s busy time-out), readers do not. So
// whoever drives a session must not wait, between the units of a batch, for
// a thread that is itself writing to the library.
//
// Threads: a session belongs to one thread. No exception leaves it: database
// errors fail the unit they happen in.
#ifndef VELLUM_LIBRARY_LIBRARY_SESSION_H_
#define VELLUM_LIBRARY_LIBRARY_SESSION_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.h"

namespace common {
class SqlDatabase;
}

namespace library {

class BookDatabase;
class CatalogueDatabase;

class LibrarySession {
 public:
  struct Batching {
    size_t max_units;
    std::chrono::milliseconds max_age;
  };
  // Every unit committed as it ends: a single registration.
  static constexpr Batching kEachUnit{1, std::chrono::milliseconds(0)};

  // Opens the library on the first unit, not here.
  LibrarySession(std::string_view user, Batching batching);
  // Ends an open unit without keeping it and commits the batch; units lost
  // by that commit can no longer be reported, so callers Commit() first.
  ~LibrarySession();
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // Begins a unit called `key` (in lost()), and a batch when none is open.
  // When the library cannot be opened or the batch cannot begin, the unit's
  // operations fail and EndUnit reports it.
  // REQUIRES: no unit is open.
  void BeginUnit(std::string key);
  // Ends the open unit: its writes are kept when `keep` is set and none of
  // its operations met a database error, and undone otherwise. Commits the
  // batch when it is full or old enough. True when the unit was kept (and
  // committed, when that commit happened).
  bool EndUnit(bool keep);
  // Commits the open batch when it is full or has been open for `max_age`.
  // False when that commit failed (see Commit()).
  // REQUIRES: no unit is open.
  bool CommitIfDue();
  // Commits the open batch, if any. False when it could not be committed:
  // its units are then undone and listed by TakeLost().
  // REQUIRES: no unit is open.
  bool Commit();
  // The units EndUnit reported kept that were undone later with their batch
  // (a failed commit, or a database error that ended the whole transaction),
  // in the order they were kept. Taking them empties the list.
  std::vector<std::string> TakeLost();

  // The operations of library.h for this session's user, on its connection
  // and inside the open unit, with the same results. Outside a unit, or once
  // an operation of the unit has met a database error, they do nothing and
  // fail (kDatabaseError, or an empty name).
  std::string CatalogueName(const std::string& catalogue_id);
  LibraryStatus AddCatalogue(std::string* id, const std::string& parent_id, const std::string& name,
                             const std::string& readonly, const std::string& create_time);
  LibraryStatus RegisterBook(const std::string& header_xml, const std::string& catalogue_id,
                             const std::string& catalogue_name);
  LibraryStatus AddBookLocation(const std::string& book_id, const std::string& path);

  // The open connection, or null: lets tests change its settings.
  common::SqlDatabase* TEST_db();

 private:
  using Clock = std::chrono::steady_clock;

  // Runs `operation` inside the unit; kDatabaseError when it may not run
  // or fails.
  template <typename Operation>
  LibraryStatus RunInUnit(Operation operation);
  // The transaction is gone or must go: undoes it and loses its units.
  void AbandonBatch();

  const std::string user_;
  const Batching batching_;
  std::unique_ptr<BookDatabase> books_;            // null until opened
  std::unique_ptr<CatalogueDatabase> catalogues_;  // on books_'s connection

  bool in_batch_ = false;
  Clock::time_point batch_start_;
  std::vector<std::string> batch_units_;  // kept units of the open batch
  std::vector<std::string> lost_;

  bool in_unit_ = false;
  bool savepoint_open_ = false;  // the unit's savepoint was made
  bool unit_failed_ = false;     // an operation of the unit met a database error
  std::string unit_key_;
};

}  // namespace library

#endif  // VELLUM_LIBRARY_LIBRARY_SESSION_H_
