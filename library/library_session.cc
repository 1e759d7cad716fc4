// SPDX-License-Identifier: MIT
#include "library/library_session.h"

#include <utility>

#include "library/book_database.h"
#include "library/catalogue_database.h"
#include "library/text_index.h"

namespace library {

LibrarySession::LibrarySession(std::string_view user, Batching batching)
    : user_(user), batching_(batching) {}

// EndUnit comes first because Commit expects no open unit; anything that commit loses only lands
// in lost_, which nobody can read afterwards.
LibrarySession::~LibrarySession() {
  if (in_unit_) EndUnit(false);
  Commit();
}

// The flags are reset before anything can throw, so a failure leaves unit_failed_ set and
// savepoint_open_ false, and EndUnit then returns false without touching the database.
void LibrarySession::BeginUnit(std::string key) {
  in_unit_ = true;
  savepoint_open_ = false;
  unit_failed_ = false;
  unit_key_ = std::move(key);
  try {
    // The catalogue handle borrows the book handle's connection, so both write inside the same
    // transaction. Moving the unique_ptr keeps the object, so that borrowed reference stays valid,
    // and books_ is declared before catalogues_, so it is destroyed after it. If anything throws,
    // books_ stays null and the next unit tries again.
    if (!books_) {
      auto books = std::make_unique<BookDatabase>(user_);
      // The savepoint journal only serves to undo a unit, never to recover
      // the file, and holds just the pages one unit changed: kept in memory
      // it costs no file writes.
      books->db().execDML("pragma temp_store=memory;");
      catalogues_ = std::make_unique<CatalogueDatabase>(user_, books->db());
      books_ = std::move(books);
    }
    // "begin immediate" takes the write lock now, so other writers wait from here; the batch's age
    // is counted from this point.
    if (!in_batch_) {
      books_->db().execDML("begin immediate;");
      in_batch_ = true;
      batch_start_ = Clock::now();
    }
    books_->db().execDML("savepoint unit;");
    savepoint_open_ = true;
  } catch (const common::CppSQLite3Exception&) {
    unit_failed_ = true;
  }
}

bool LibrarySession::EndUnit(bool keep) {
  if (!in_unit_) return false;
  in_unit_ = false;
  if (!savepoint_open_) return false;
  savepoint_open_ = false;
  const bool kept = keep && !unit_failed_;
  try {
    // "rollback to" undoes the unit's writes but keeps the savepoint, so "release" is still
    // needed. For a kept unit, release merges its writes into the batch.
    if (!kept) books_->db().execDML("rollback to unit;");
    books_->db().execDML("release unit;");
  } catch (const common::CppSQLite3Exception&) {
    // Some errors (a full disk, an I/O error) make SQLite undo the whole
    // transaction, savepoint and all.
    AbandonBatch();
    return false;
  }
  if (!kept) return false;
  // The unit joins the batch before the commit, so a failed commit puts it last in lost_. It is
  // popped off because the caller already learns of it from the false result. In the test, B1 and
  // B2 are kept and B3 fills the batch; the commit fails, lost_ becomes B1, B2, B3, and B3 is
  // popped.
  batch_units_.push_back(unit_key_);
  if (CommitIfDue()) return true;
  lost_.pop_back();  // this unit is reported lost here
  return false;
}

bool LibrarySession::CommitIfDue() {
  if (!in_batch_) return true;
  // With {3, 1 h}, sizes 1 and 2 leave the batch open and size 3 commits. With kEachUnit, 1 < 1 is
  // already false, so every call commits.
  if (batch_units_.size() < batching_.max_units && Clock::now() - batch_start_ < batching_.max_age)
    return true;
  return Commit();
}

bool LibrarySession::Commit() {
  if (!in_batch_) return true;
  try {
    // This runs inside the batch's open transaction, so its statements are committed or undone
    // together with the batch; if it throws, the batch is abandoned.
    CatchUpTextIndex(books_->db());
    books_->db().execDML("commit;");
    in_batch_ = false;
    batch_units_.clear();
    return true;
  } catch (const common::CppSQLite3Exception&) {
    AbandonBatch();
    return false;
  }
}

void LibrarySession::AbandonBatch() {
  try {
    books_->db().execDML("rollback;");
  } catch (const common::CppSQLite3Exception&) {
    // Already undone by SQLite.
  }
  in_batch_ = false;
  // Appending keeps lost_ in the order the units were kept, behind any units lost earlier and not
  // yet taken.
  lost_.insert(lost_.end(), batch_units_.begin(), batch_units_.end());
  batch_units_.clear();
}

std::vector<std::string> LibrarySession::TakeLost() { return std::exchange(lost_, {}); }

template <typename Operation>
LibraryStatus LibrarySession::RunInUnit(Operation operation) {
  if (!savepoint_open_ || unit_failed_) return LibraryStatus::kDatabaseError;
  try {
    return operation();
  } catch (const common::CppSQLite3Exception&) {
    // Later statements could find the transaction gone and run on their own.
    unit_failed_ = true;
    return LibraryStatus::kDatabaseError;
  }
}

std::string LibrarySession::CatalogueName(const std::string& catalogue_id) {
  std::string name;
  // The lambda's status is discarded; when the unit may not run or the lookup throws, name stays
  // empty.
  RunInUnit([&] {
    name = catalogues_->Name(catalogue_id);
    return LibraryStatus::kDone;
  });
  return name;
}

LibraryStatus LibrarySession::AddCatalogue(std::string* id, const std::string& parent_id,
                                           const std::string& name, const std::string& readonly,
                                           const std::string& create_time) {
  return RunInUnit(
      [&] { return catalogues_->Add(id, parent_id, name, readonly, create_time); });
}

LibraryStatus LibrarySession::RegisterBook(const std::string& header_xml,
                                           const std::string& catalogue_id,
                                           const std::string& catalogue_name) {
  return RunInUnit([&] { return books_->Register(header_xml, catalogue_id, catalogue_name); });
}

LibraryStatus LibrarySession::AddBookLocation(const std::string& book_id, const std::string& path) {
  return RunInUnit([&] { return books_->AddLocation(book_id, path); });
}

common::SqlDatabase* LibrarySession::TEST_db() { return books_ ? &books_->db() : nullptr; }

}  // namespace library
