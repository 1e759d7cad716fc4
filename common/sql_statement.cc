// SPDX-License-Identifier: MIT
#include "common/sql_statement.h"

#include <sqlite3.h>

#include <utility>

#include "common/sql_exception.h"

namespace common {

SqlStatement::~SqlStatement() {
  // The result of finalizing is ignored here; call finalize() to learn of an error.
  if (statement_) sqlite3_finalize(statement_);
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    if (statement_) sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

void SqlStatement::CheckStatement() const {
  if (!statement_) throw CppSQLite3Exception(kCppSqliteError, "Null Virtual Machine pointer");
}

void SqlStatement::CheckBind(int rc) const {
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

void SqlStatement::bind(int param, std::string_view text) {
  CheckStatement();
  // SQLITE_TRANSIENT has SQLite copy the bytes, so the view need not outlive the call; the
  // explicit length lets a view without a terminating NUL be bound.
  CheckBind(sqlite3_bind_text64(statement_, param, text.data(), text.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8));
}

void SqlStatement::bind(int param, int value) {
  CheckStatement();
  CheckBind(sqlite3_bind_int(statement_, param, value));
}

void SqlStatement::bind(int param, int64_t value) {
  CheckStatement();
  CheckBind(sqlite3_bind_int64(statement_, param, value));
}

void SqlStatement::bindNull(int param) {
  CheckStatement();
  CheckBind(sqlite3_bind_null(statement_, param));
}

int SqlStatement::execDML() {
  CheckStatement();
  // Resetting first restarts a statement left mid-run by an earlier query or failure;
  // sqlite3_reset keeps the bindings.
  sqlite3_reset(statement_);
  int rc;
  while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    // After a failed step, sqlite3_reset returns that step's error code, and that is the code
    // thrown.
    rc = sqlite3_reset(statement_);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
  }
  const int changed = sqlite3_changes(db_);
  sqlite3_reset(statement_);
  return changed;
}

SqlQuery SqlStatement::execQuery() {
  CheckStatement();
  sqlite3_reset(statement_);
  const int rc = sqlite3_step(statement_);
  // The query borrows the statement (owns_statement false), so when it is finalized it resets the
  // statement instead of releasing it.
  if (rc == SQLITE_DONE) return SqlQuery(db_, statement_, true, false);
  if (rc == SQLITE_ROW) return SqlQuery(db_, statement_, false, false);
  const int code = sqlite3_reset(statement_);
  throw CppSQLite3Exception(code, sqlite3_errmsg(db_));
}

void SqlStatement::reset() {
  CheckStatement();
  sqlite3_reset(statement_);
  // Clearing sets every parameter back to NULL.
  sqlite3_clear_bindings(statement_);
}

void SqlStatement::finalize() {
  if (!statement_) return;
  // Detaching first leaves the object empty even when finalizing fails, so the destructor does not
  // finalize it again.
  const int rc = sqlite3_finalize(std::exchange(statement_, nullptr));
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

}  // namespace common
